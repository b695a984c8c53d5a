// Two-step removals: the first call returns a review of what would go and a
// token; only the second call with that token removes it. A token is bound
// to one element (or resource) of one project, lives two minutes, is spent on
// its first use whatever the outcome, and at most eight are kept per store.
import { AI_DELETE_REVIEW_MS, AI_MAX_DELETE_REVIEWS } from '../base/ai-constants.js';

export function aiReviewToken(randomBytes) {
  const bytes = randomBytes(16);
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

const TOKEN_PATTERN = /^[0-9a-f]{32}$/;

const webRandom = (count) => crypto.getRandomValues(new Uint8Array(count));

const ELEMENT_TEXTS = Object.freeze({
  unknown: 'That confirm_token is unknown, already used or expired, so nothing was deleted. Call delete_mod_element again without a confirm_token, read the review it returns, and confirm with the token from that review.',
  mismatch: (name) => `That confirm_token was issued for a different element, so ${name} was not deleted. Review ${name} itself before confirming it.`,
});

const RESOURCE_TEXTS = Object.freeze({
  unknown: 'That confirm_token is unknown, already used or expired, so nothing was removed. Call remove_resource again without a confirm_token, read the review it returns, and confirm with the token from that review.',
  mismatch: (name) => `That confirm_token was issued for a different resource, so ${name} was not removed. Review ${name} itself before confirming it.`,
});

const text = (value) => (value === undefined || value === null ? '' : String(value));

// `subject`: {name} for elements, {name, kind, textureType} for resources.
function sameSubject(review, subject, withKind) {
  if (review.name !== text(subject?.name).toLowerCase()) return false;
  return !withKind || (review.kind === text(subject?.kind) && review.textureType === text(subject?.textureType));
}

function createReviewStore({ texts, withKind, now = () => Date.now(), randomBytes = webRandom } = {}) {
  const reviews = new Map();

  function prune() {
    const at = now();
    for (const [token, review] of reviews) if (review.expires <= at) reviews.delete(token);
    while (reviews.size > AI_MAX_DELETE_REVIEWS) reviews.delete(reviews.keys().next().value);
  }

  return Object.freeze({
    issue(project, subject) {
      const token = aiReviewToken(randomBytes);
      const review = {
        name: text(subject?.name).toLowerCase(),
        modid: text(project?.modid),
        folder: text(project?.folder),
        expires: now() + AI_DELETE_REVIEW_MS,
      };
      if (withKind) {
        review.kind = text(subject?.kind);
        review.textureType = text(subject?.textureType);
      }
      reviews.set(token, review);
      prune();
      return token;
    },
    // The empty text when the token authorises removing `subject` from
    // `project`, else the refusal to hand back.
    spend(token, project, subject) {
      prune();
      const key = text(token).trim();
      const review = TOKEN_PATTERN.test(key) ? reviews.get(key) : undefined;
      if (!review) return texts.unknown;
      reviews.delete(key);
      const sameProject = review.modid === text(project?.modid) && review.folder === text(project?.folder);
      if (!sameProject || !sameSubject(review, subject, withKind)) return texts.mismatch(text(subject?.name));
      return '';
    },
    clear() {
      reviews.clear();
    },
    get size() {
      return reviews.size;
    },
  });
}

export function createDeleteReviewStore(options = {}) {
  return createReviewStore({ ...options, texts: ELEMENT_TEXTS, withKind: false });
}

export function createResourceReviewStore(options = {}) {
  return createReviewStore({ ...options, texts: RESOURCE_TEXTS, withKind: true });
}

// The page's two stores. A token from one never authorises the other. Both are
// emptied on a project change and on sign-out: a resource token taken in one
// project must not remove a same-named resource of the next.
export const aiDeleteReviews = createDeleteReviewStore();
export const aiResourceRemoveReviews = createResourceReviewStore();

export function clearAiReviews() {
  aiDeleteReviews.clear();
  aiResourceRemoveReviews.clear();
}

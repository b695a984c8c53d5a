// The mod id and the last package part that the new-project form fills in
// from the display name. Both must begin with a letter: the engine makes the
// mod id part of the generated Java package, where a leading digit or
// underscore is not a valid identifier start.

function nameSlug(name) {
  return String(name ?? '').trim().toLowerCase().replace(/\s+/g, '_').replace(/[^a-z0-9_]/g, '');
}

function startWithLetter(slug, prefix) {
  const rest = slug.replace(/^_+/, '');
  if (rest === '') return '';
  return /^[0-9]/.test(rest) ? prefix + rest : rest;
}

export function modIdFromName(name) {
  return startWithLetter(nameSlug(name), 'mod_');
}

export function packagePartFromName(name) {
  return startWithLetter(nameSlug(name).replace(/_/g, ''), 'mod');
}

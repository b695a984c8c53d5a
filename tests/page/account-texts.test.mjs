// Case tables for what the account area reads from the back end's answers
// and says about them: a pure module, run in node.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  accountFace,
  isSignedInStatus,
  loginFailureText,
  restoreRetryMs,
  serviceUnreachable,
} from '../../src/account/account-texts.js';

test('the account menu\'s face of a user', () => {
  for (const [user, face] of [
    [{ display_name: 'Ann Lee', email: 'ann@example.org', image_url: 'https://img.example/a.png' },
      { label: 'Ann Lee', email: 'ann@example.org', imageUrl: 'https://img.example/a.png', initial: 'A' }],
    [{ email: 'bo@example.org' }, { label: 'bo@example.org', email: 'bo@example.org', imageUrl: '', initial: 'B' }],
    [{ display_name: 'élodie', email: 7, image_url: null }, { label: 'élodie', email: 'élodie', imageUrl: '', initial: 'É' }],
    [{ display_name: '🐉 Drake' }, { label: '🐉 Drake', email: '🐉 Drake', imageUrl: '', initial: '🐉' }],
    [{}, { label: 'Account', email: 'Account', imageUrl: '', initial: 'A' }],
  ]) {
    assert.deepEqual(accountFace(user), face, JSON.stringify(user));
  }
});

test('which answers sign in, and when the stored session is checked again', () => {
  for (const [status, signedIn] of [
    [{ authenticated: true, user: { email: 'a@b' } }, true],
    [{ authenticated: true }, false],
    [{ authenticated: 'true', user: {} }, false],
    [null, false],
  ]) {
    assert.equal(isSignedInStatus(status), signedIn, JSON.stringify(status));
  }
  assert.deepEqual([0, 1, 2, 3, 4, 9].map(restoreRetryMs), [3000, 6000, 12000, 30000, 30000, 30000]);
  for (const [err, unreachable] of [
    ['the service is temporarily unavailable', true],
    ['Service Temporarily Unavailable (503)', true],
    ['the session was revoked', false],
    [new Error('temporarily unavailable'), false],
  ]) {
    assert.equal(serviceUnreachable(err), unreachable, String(err));
  }
});

test('a login that could not start, in words', () => {
  for (const [err, text] of [
    ['open browser: xdg-open: not found\n', 'Your browser could not be opened for the sign-in: xdg-open: not found. Press Open login to try again.'],
    ['open browser:   ', 'Your browser could not be opened for the sign-in: no reason given. Press Open login to try again.'],
    ['the login address is invalid', 'the login address is invalid'],
    [new Error('boom'), 'Unable to open login'],
    [undefined, 'Unable to open login'],
  ]) {
    assert.equal(loginFailureText(err), text, String(err));
  }
});

// The application settings' defaults and the rules that read them: the
// package prefix, the interface scale and the accent colour's shades. Pure.

export function hexToRgb(hex) {
  const text = String(hex).replace(/^#/, '');
  return {
    r: parseInt(text.slice(0, 2), 16),
    g: parseInt(text.slice(2, 4), 16),
    b: parseInt(text.slice(4, 6), 16),
  };
}

// Mixes a colour towards white or black; halves round upward.
export function mixHex(hex, target, amount) {
  const { r, g, b } = hexToRgb(hex);
  const t = target === 'white' ? 255 : 0;
  const mix = (c) => Math.min(255, Math.max(0, Math.floor(c + (t - c) * amount + 0.5)));
  return '#' + [r, g, b].map((c) => mix(c).toString(16).padStart(2, '0')).join('');
}

export const DEFAULT_PACKAGE_PREFIX = 'com.velmoraai';

export function cleanPackagePrefix(value) {
  const cleaned = (typeof value === 'string' ? value : '')
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9.]/g, '')
    .replace(/\.+/g, '.')
    .replace(/^\.+|\.+$/g, '');
  return cleaned || DEFAULT_PACKAGE_PREFIX;
}

export const SETTINGS_DEFAULTS = Object.freeze({
  aiApplyMode: 'auto',
  aiReplyStyle: 'normal',
  accentColor: '',
  uiScale: 100,
  cardAnimations: true,
  defaultGenerator: '',
  packagePrefix: DEFAULT_PACKAGE_PREFIX,
  defaultAuthor: '',
});

export function scaleValue(value) {
  const n = Number(value);
  return !n || Number.isNaN(n) ? 100 : n;
}

// The web-font service's style sheets. A style sheet named in a page's head
// holds the page's first rendering (and, in a browser that keeps to the
// standard, its scripts) until it has loaded, so a font service that takes the
// connection and then never answers (a stalling proxy, a captive portal)
// would keep the window blank. The pages ask for their fonts once they have
// started instead: the text shows in the fallback faces of its family list at
// once, and in the web font when it arrives (the sheets ask for swap display).
// A sheet added by a script is no better in the desktop's web view: while a
// sheet in the head is pending it lays out nothing, so the sheet is asked for
// under a media query no screen matches, which holds nothing, and applies
// once it is in.

export const MAIN_PAGE_FONTS = 'https://fonts.googleapis.com/css2?family=Pixelify+Sans:wght@400..700&display=swap';
export const SETUP_PAGE_FONTS =
  'https://fonts.googleapis.com/css2?family=Plus+Jakarta+Sans:wght@400;600;700;800&family=Pixelify+Sans:wght@500;700&display=swap';

export function loadWebFonts(href) {
  const sheet = document.createElement('link');
  sheet.rel = 'stylesheet';
  sheet.media = 'print';
  sheet.addEventListener('load', () => { sheet.media = 'all'; }, { once: true });
  sheet.href = href;
  document.head.append(sheet);
}

// What the set-up page says about its installation: the sizes, each
// component row's badge after a progress event, the row a failed run
// stopped at, and the summary. No DOM: tested by case tables. Texts are
// Turkish written without Turkish letters, as the back end's progress
// texts are.
import { errorMessage } from '../base/project-session.js';

export const DOWNLOAD_SIZE_BYTES = 54811676;
// Pauses of the page, in one record so a test page can shorten them.
export const INSTALLER_TIMINGS = { stepExitMs: 400, finishPauseMs: 700, simulatedStepMs: 150, simulatedLoginMs: 600 };

export function megabytes(bytes) {
  return (Number(bytes) / 1048576).toFixed(1);
}

// The rows a progress event changes, as [row, badge, status, subtext]
// (undefined: left as it is).
export function progressRows(payload) {
  if (payload.component === 'minecraft') {
    const percent = Number(payload.percent);
    if (percent >= 100) return [['comp-minecraft', 'Hazir ✓', 'status-success', 'Dosyalar hazirlandi']];
    if (percent >= 85) return [['comp-minecraft', 'Ayiklaniyor...']];
    return [];
  }
  if (payload.component === 'java') return [['comp-java', 'Hazirlaniyor...', 'status-loading', String(payload.message ?? '')]];
  if (payload.component === 'all') return [['comp-java', 'Hazir ✓', 'status-success', 'Java 25 uyumlu']];
  return [];
}

// A failed run stops at the component it was working on: that row says
// what failed instead of still reading as busy. `row` the first row not
// ready, `was` its badge's text.
const FAILED_STEP = { 'Ayiklaniyor...': 'Ayiklanamadi', 'Hazirlaniyor...': 'Kurulamadi' };
export const failedRowText = (row, was) => FAILED_STEP[was] ?? (row === 'comp-java' ? 'Kurulamadi' : 'Indirilemedi');

// Before another try, the rows a failure marked read as they did at first.
export const ROW_START = Object.freeze({
  'comp-minecraft': ['Indiriliyor...', 'status-loading', 'Hazirlaniyor...'],
  'comp-java': ['Bekleniyor', 'status-pending', 'Uyumluluk kontrol ediliyor...'],
});

export function shortcutSummary(shortcut) {
  if (shortcut.created) return 'Olusturuldu ✓';
  if (shortcut.failure) return `Olusturulamadi: ${shortcut.failure}`;
  return 'Atlandi';
}

// The back end's text as it stands, on one line: a row or the summary has
// room for its first line only.
export const firstLine = (err) => errorMessage(err).split(/\r?\n/)[0].trim();

// Placeholder until the game console lands: no console window, so console
// lines are dropped.
export let consoleWindowId = null;

export function appendConsoleMessage(windowId, message, kind = 'system') {}

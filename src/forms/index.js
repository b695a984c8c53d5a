// Placeholder until the element forms land: the form area stays empty and
// the window saves the Name field alone.
export async function loadElementInputs(displayName, windowId, element, session) {}

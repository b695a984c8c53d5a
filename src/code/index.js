// Placeholder until the code editor lands: a plain text area holding the
// class text, which the window saves as the element's `code`.
export async function renderCustomElementEditor(winId, winEl, existingElement, project) {}

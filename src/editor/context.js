// The page services the editor's modules share: the shell interface, the
// modal and loading helpers of the main script, and the project-session
// functions of the projects area. The main script provides them once at
// start; every editor module (and the forms, the code editor and the
// assistant) reads them from here instead of from a global.

let services = null;

export function provideEditorServices(value) {
  services = Object.freeze({ ...value });
}

export function editorServices() {
  if (!services) throw new Error('the editor services were not provided');
  return services;
}

export const hasEditorServices = () => services !== null;

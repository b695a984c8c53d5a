// Stand-in until the resources view lands: selection mode is not available.
export async function openResourcesForTextureSelection() {
  throw new Error('The resources view is not available.');
}

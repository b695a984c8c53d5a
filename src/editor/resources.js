// Stand-in until the resources view lands: no selection mode yet.
export function openTextureSelection() {}

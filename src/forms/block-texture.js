// The block's six faces as a cube net beside a turning cube that shows the
// chosen textures.

import { NO_WINDOW, el, formContext } from './context.js';
import { spinScene } from './spin-scene.js';
import { fetchTextureDataUrl, loadPreviewIntoSlot, lookUpTexture, openTextureSelector } from './texture-inputs.js';
import { DEFAULT_FACES, FACE_NET_CELLS, blockFaceValue, blockTextureStart } from './values.js';

const CUBE_FACES = [
  ['front', 'Front'], ['back', 'Back'], ['right', 'Right'], ['left', 'Left'], ['top', 'Top'], ['bottom', 'Bottom'],
];

export function render3DCubePreview(windowId, session, formWindow = NO_WINDOW) {
  const wrap = el('div', 'cube-preview');
  wrap.appendChild(el('div', 'preview-caption', 'Preview'));
  const viewport = el('div', 'cube-viewport');
  const cube = el('div', 'cube');
  cube.id = `cube-${windowId}`;
  const faces = {};
  for (const [id, caption] of CUBE_FACES) {
    const face = el('div', `cube-face cube-face-${id}`);
    face.dataset.face = id;
    face.appendChild(el('span', 'cube-face-caption', caption));
    cube.appendChild(face);
    faces[id] = face;
  }
  viewport.appendChild(cube);
  wrap.appendChild(viewport);

  const spin = spinScene({
    viewport,
    speed: 0.5,
    apply: (angles) => { cube.style.transform = `rotateX(${angles.x}deg) rotateY(${angles.y}deg)`; },
  });
  formWindow.disposables?.add(spin.stop);
  spin.start(() => { cube.style.animation = 'none'; });

  // Each face shows its newest read, whichever read answers last.
  const reads = {};
  async function setFaceTexture(faceId, path) {
    if (!path || !faces[faceId]) return;
    const read = (reads[faceId] ?? 0) + 1;
    reads[faceId] = read;
    const url = await fetchTextureDataUrl(path, session);
    if (!url || reads[faceId] !== read) return;
    faces[faceId].style.backgroundImage = `url("${url}")`;
    faces[faceId].classList.add('has-texture');
  }
  return { element: wrap, setFaceTexture };
}

export function renderBlockTextureInput(input, windowId, session, formWindow = NO_WINDOW) {
  const faces = Array.isArray(input.faces) && input.faces.length > 0 ? input.faces : DEFAULT_FACES;
  const container = el('div', 'block-texture-input');
  container.dataset.fieldId = input.id || 'texture';
  if (input.required === true) container.dataset.required = 'true';
  const net = el('div', 'block-texture-net');
  const preview = render3DCubePreview(windowId, session, formWindow);
  container.append(net, preview.element);

  const start = blockTextureStart(input.default, faces);
  if (start.held !== null) container.dataset.fieldValue = start.held;
  const recorded = { ...start.faceNames };
  const lookups = new Map();

  for (const face of faces) {
    const frame = el('div', 'block-face');
    const cell = FACE_NET_CELLS[face.id];
    if (cell) {
      frame.style.gridColumn = String(cell[0]);
      frame.style.gridRow = String(cell[1]);
    }
    if (typeof face.accent === 'string' && face.accent !== '') {
      frame.style.borderStyle = 'solid';
      frame.style.borderColor = face.accent;
    }
    const square = el('button', 'block-face-slot');
    square.type = 'button';
    square.dataset.face = face.id;
    const image = el('img', 'block-face-image');
    image.id = `tex-${windowId}-${face.id}`;
    image.alt = '';
    image.hidden = true;
    image.draggable = false;
    const plus = el('span', 'block-face-plus', '+');
    square.append(image, plus);
    frame.append(square, el('div', 'block-face-label', face.label ?? face.id));
    net.appendChild(frame);

    const name = recorded[face.id];
    // Set once the user chooses this face: its starting lookup, answered
    // later, leaves the face to the choice.
    let chosen = false;
    if (name) {
      frame.classList.add('has-item');
      if (!lookups.has(name)) lookups.set(name, lookUpTexture(name, session, () => container.isConnected));
      const forms = formContext();
      forms.beginSlotLoading(square);
      lookups.get(name)
        .then((texture) => {
          if (!texture || !container.isConnected || chosen) return;
          loadPreviewIntoSlot(texture.path, image, plus, session);
          preview.setFaceTexture(face.id, texture.path);
        })
        .catch((error) => console.warn('Failed to load block texture preview:', error))
        .finally(() => forms.endSlotLoading(square));
    }

    square.addEventListener('click', () => openTextureSelector('block', (chosenName, path) => {
      chosen = true;
      recorded[face.id] = chosenName;
      frame.classList.add('has-item');
      loadPreviewIntoSlot(path, image, plus, formContext().currentSession());
      container.dataset.fieldValue = JSON.stringify(blockFaceValue(faces, recorded));
      preview.setFaceTexture(face.id, path);
      container.classList.remove('is-invalid');
      if (container.dataset.required === 'true') formWindow.checkRequired(container);
    }));
  }
  return container;
}

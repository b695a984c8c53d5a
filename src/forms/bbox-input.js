// The bounding box input: a list of boxes with tenth steppers and a turning
// preview of the resulting shape (subtracting boxes carved out).

import { NO_WINDOW, el } from './context.js';
import { spinScene } from './spin-scene.js';
import { stepperGroup } from './controls.js';
import {
  boundingBoxesValue,
  boxCoordinateStepped,
  boxCoordinateText,
  boxCoordinateTyped,
  fullBlockBox,
  parseBoundingBoxes,
  previewLayout,
  shapePieces,
} from './bbox.js';

const COORDINATES = [['mx', 'Min X'], ['my', 'Min Y'], ['mz', 'Min Z'], ['Mx', 'Max X'], ['My', 'Max Y'], ['Mz', 'Max Z']];

// A centred box of six faces, `width` by `height` by `depth` pixels.
function drawnBox(width, height, depth, className) {
  const box = el('div', className);
  box.style.width = `${width}px`;
  box.style.height = `${height}px`;
  box.style.marginLeft = `${-width / 2}px`;
  box.style.marginTop = `${-height / 2}px`;
  const face = (w, h, transform) => {
    const side = el('div', 'bbox-face');
    side.style.width = `${w}px`;
    side.style.height = `${h}px`;
    side.style.marginLeft = `${(width - w) / 2}px`;
    side.style.marginTop = `${(height - h) / 2}px`;
    side.style.transform = transform;
    box.appendChild(side);
  };
  face(width, height, `translateZ(${depth / 2}px)`);
  face(width, height, `rotateY(180deg) translateZ(${depth / 2}px)`);
  face(depth, height, `rotateY(90deg) translateZ(${width / 2}px)`);
  face(depth, height, `rotateY(-90deg) translateZ(${width / 2}px)`);
  face(width, depth, `rotateX(90deg) translateZ(${height / 2}px)`);
  face(width, depth, `rotateX(-90deg) translateZ(${height / 2}px)`);
  return box;
}

export function renderBoundingBoxInput(input, formWindow = NO_WINDOW) {
  const boxes = parseBoundingBoxes(input.default);
  const container = el('div', 'bbox-content');
  container.dataset.fieldId = input.id;

  const previewWrap = el('div', 'bbox-preview');
  previewWrap.appendChild(el('div', 'preview-caption', 'Preview'));
  const viewport = el('div', 'bbox-viewport');
  const scene = el('div', 'bbox-scene');
  viewport.appendChild(scene);
  previewWrap.appendChild(viewport);
  const entries = el('div', 'bbox-entries');
  const list = el('div', 'bbox-list');
  const add = el('button', 'bbox-add');
  add.type = 'button';
  add.append(el('span', 'bbox-add-icon', '+'), el('span', null, 'Add Bounding Box'));
  entries.append(list, add);
  container.append(previewWrap, entries);

  const spin = spinScene({
    viewport,
    speed: 0.4,
    apply: (angles) => { scene.style.transform = `rotateX(${angles.x}deg) rotateY(${angles.y}deg)`; },
  });
  formWindow.disposables?.add(spin.stop);
  spin.start();

  function drawPreview() {
    const layout = previewLayout(shapePieces(boxes));
    const drawn = [drawnBox(layout.reference, layout.reference, layout.reference, 'bbox-reference')];
    for (const piece of layout.boxes) {
      const box = drawnBox(piece.width, piece.height, piece.depth, 'bbox-piece');
      box.style.transform = `translate3d(${piece.x}px, ${piece.y}px, ${piece.z}px)`;
      drawn.push(box);
    }
    scene.replaceChildren(...drawn);
    container.dataset.fieldValue = boundingBoxesValue(boxes);
  }

  function coordinateStepper(box, key, caption) {
    const cell = el('div', 'bbox-coordinate');
    cell.appendChild(el('span', 'bbox-coordinate-caption', caption));
    const write = (value) => {
      box[key] = value;
      field.value = boxCoordinateText(value);
      field.classList.remove('is-invalid');
      drawPreview();
    };
    const { group, field } = stepperGroup('stepper-group--box', 'stepper-input', {
      step: (direction) => write(boxCoordinateStepped(field.value, direction)),
      settle: () => write(boxCoordinateTyped(field.value)),
    });
    field.value = boxCoordinateText(box[key]);
    cell.appendChild(group);
    return cell;
  }

  function drawEntries() {
    list.replaceChildren();
    boxes.forEach((box, index) => {
      const entry = el('div', 'bbox-entry');
      entry.classList.toggle('is-subtract', box.subtract);
      const header = el('div', 'bbox-entry-header');
      const remove = el('button', 'bbox-remove', '×');
      remove.type = 'button';
      remove.title = 'Remove';
      remove.addEventListener('click', () => {
        boxes.splice(boxes.indexOf(box), 1);
        drawEntries();
        drawPreview();
      });
      header.append(el('span', 'bbox-entry-title', `Box ${index + 1}`), remove);
      const grid = el('div', 'bbox-grid');
      for (const [key, caption] of COORDINATES) grid.appendChild(coordinateStepper(box, key, caption));
      const row = el('label', 'toggle-row bbox-subtract');
      const toggle = el('span', 'switch');
      const check = el('input');
      check.type = 'checkbox';
      check.checked = box.subtract;
      check.addEventListener('change', () => {
        box.subtract = check.checked;
        entry.classList.toggle('is-subtract', box.subtract);
        drawPreview();
      });
      toggle.append(check, el('span', 'switch-track'));
      row.append(toggle, el('span', 'toggle-label', 'Subtract'));
      entry.append(header, grid, row);
      list.appendChild(entry);
    });
  }

  add.addEventListener('click', () => {
    boxes.push(fullBlockBox());
    drawEntries();
    drawPreview();
  });

  drawEntries();
  drawPreview();
  if (typeof input.description === 'string' && input.description !== '') {
    const wrap = document.createDocumentFragment();
    wrap.append(el('div', 'input-description', input.description), container);
    return wrap;
  }
  return container;
}

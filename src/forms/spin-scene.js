// Drag-to-turn for the forms' 3D previews (the block's cube, the bounding
// boxes). A preview's frame loop and its page-wide mouse listeners end when
// its window closes (the window runs the clean-up), and in any case on the
// first frame after the preview has left the page.

const runningLoops = new Set();

// How many preview loops are turning right now (the clean-up is checked by it).
export function runningPreviewLoops() {
  return runningLoops.size;
}

// Drag-to-turn shared by the cube and the bounding-box previews: returns the
// angles and a clean-up that stops the loop and the listeners.
export function spinScene({ viewport, apply, speed }) {
  const angles = { x: -25, y: 45 };
  let dragging = false;
  let last = null;
  let frame = null;
  let stopped = false;
  const loop = {};

  const onMove = (event) => {
    if (!dragging) return;
    angles.x -= (event.clientY - last.y) / 2;
    angles.y += (event.clientX - last.x) / 2;
    last = { x: event.clientX, y: event.clientY };
    apply(angles);
  };
  const onUp = () => {
    if (!dragging) return;
    dragging = false;
    viewport.style.cursor = 'grab';
  };
  viewport.style.cursor = 'grab';
  viewport.addEventListener('mousedown', (event) => {
    event.preventDefault();
    dragging = true;
    last = { x: event.clientX, y: event.clientY };
    viewport.style.cursor = 'grabbing';
  });
  document.addEventListener('mousemove', onMove);
  document.addEventListener('mouseup', onUp);

  const stop = () => {
    if (stopped) return;
    stopped = true;
    if (frame !== null) cancelAnimationFrame(frame);
    frame = null;
    runningLoops.delete(loop);
    document.removeEventListener('mousemove', onMove);
    document.removeEventListener('mouseup', onUp);
  };
  const tick = () => {
    frame = null;
    if (stopped) return;
    if (!viewport.isConnected) {
      stop();
      return;
    }
    // Under an open dialog the turning is not seen, and redrawing a blurred
    // backdrop over a moving scene on every frame would make the dialog slow.
    if (!dragging && !document.querySelector('.modal-backdrop.active')) {
      angles.y += speed;
      apply(angles);
    }
    frame = requestAnimationFrame(tick);
  };
  // The loop starts once the preview is on the page (after the current
  // event); a preview whose window closed before then starts none.
  const start = (beforeFirstFrame) => setTimeout(() => {
    if (stopped || frame !== null || !viewport.isConnected) return;
    beforeFirstFrame?.();
    runningLoops.add(loop);
    frame = requestAnimationFrame(tick);
  }, 0);
  apply(angles);
  return { angles, start, stop };
}

// The canvas zoom: the scale the image is shown at, fitted to the canvas
// area or stepped by the zoom buttons, keys and wheel.
(function (page) {
  'use strict';

  const { clampScale, fitScale } = page.geometry;

  // The page's part: `app` is the page being assembled, `ctx` what the
  // parts share (see page.js).
  function createZoom(app, ctx) {
    const { view, doc } = ctx;
    let scale = 1;

    function applyScale(s) {
      scale = clampScale(s);
      view.resizeCanvas();
      view.requestFrame();
    }

    function fitCanvas() {
      if (!doc.hasImage()) return;
      const area = view.scrollSize();
      applyScale(fitScale(area.width, area.height, doc.width(), doc.height()));
    }

    function zoomBy(factor) {
      if (doc.hasImage()) applyScale(scale * factor);
    }

    return { applyScale, fitCanvas, zoomBy, zoom: { scale: () => scale } };
  }

  page.zoom = { createZoom };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));

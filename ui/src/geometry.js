// Canvas geometry, in image pixels unless named screen: zoom limits,
// rectangles, hit tests and the resize handles of a selected region.
(function (page) {
  'use strict';

  const HANDLE = 8;
  const MIN_SCALE = 0.05;
  const MAX_SCALE = 8;
  const HANDLE_KEYS = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];
  const HANDLE_CURSORS = {
    nw: 'nwse-resize', se: 'nwse-resize',
    ne: 'nesw-resize', sw: 'nesw-resize',
    n: 'ns-resize', s: 'ns-resize',
    e: 'ew-resize', w: 'ew-resize',
  };

  function clampScale(s) {
    if (!Number.isFinite(s)) return 1;
    return Math.min(MAX_SCALE, Math.max(MIN_SCALE, s));
  }

  function fitScale(areaW, areaH, imgW, imgH) {
    if (!(imgW > 0) || !(imgH > 0)) return 1;
    return Math.min(1, (areaW - 40) / imgW, (areaH - 40) / imgH);
  }

  function normRect(a, b) {
    return {
      x: Math.min(a.x, b.x),
      y: Math.min(a.y, b.y),
      w: Math.abs(b.x - a.x),
      h: Math.abs(b.y - a.y),
    };
  }

  function contains(region, pt) {
    return pt.x >= region.x && pt.x <= region.x + region.w &&
      pt.y >= region.y && pt.y <= region.y + region.h;
  }

  // The topmost region (last in the list) under a point, edges inclusive.
  function hitRegion(regions, pt) {
    for (let i = regions.length - 1; i >= 0; i -= 1) {
      if (contains(regions[i], pt)) return regions[i];
    }
    return null;
  }

  // Handle centres of a region in screen pixels, in hit-test order.
  function handlePoints(region, scale) {
    const x0 = region.x * scale;
    const y0 = region.y * scale;
    const x1 = (region.x + region.w) * scale;
    const y1 = (region.y + region.h) * scale;
    const xm = (x0 + x1) / 2;
    const ym = (y0 + y1) / 2;
    const at = { nw: [x0, y0], n: [xm, y0], ne: [x1, y0], e: [x1, ym],
      se: [x1, y1], s: [xm, y1], sw: [x0, y1], w: [x0, ym] };
    return HANDLE_KEYS.map((key) => ({ key, x: at[key][0], y: at[key][1] }));
  }

  // The handle under a point given in image pixels; each handle's hit area is
  // its square grown by 2 screen pixels on every side.
  function hitHandle(region, pt, scale) {
    const half = HANDLE / 2 + 2;
    const sx = pt.x * scale;
    const sy = pt.y * scale;
    for (const h of handlePoints(region, scale)) {
      if (Math.abs(sx - h.x) <= half && Math.abs(sy - h.y) <= half) return h.key;
    }
    return null;
  }

  // Moves the edges a handle names to the pointer; dragging past the opposite
  // edge flips the rectangle; width and height stay at least 2.
  function resizeRect(orig, handle, pt) {
    let left = orig.x;
    let right = orig.x + orig.w;
    let top = orig.y;
    let bottom = orig.y + orig.h;
    if (handle.includes('w')) left = pt.x;
    if (handle.includes('e')) right = pt.x;
    if (handle.includes('n')) top = pt.y;
    if (handle.includes('s')) bottom = pt.y;
    return {
      x: Math.min(left, right),
      y: Math.min(top, bottom),
      w: Math.max(2, Math.abs(right - left)),
      h: Math.max(2, Math.abs(bottom - top)),
    };
  }

  page.geometry = {
    HANDLE, HANDLE_CURSORS, clampScale, fitScale, normRect, hitRegion, handlePoints, hitHandle, resizeRect,
  };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));

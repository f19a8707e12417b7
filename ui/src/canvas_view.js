// The canvas: the image, the region overlays with their marching ants and
// handles, the box being drawn, the scan line, the burn band and the
// cross-fade to the burned pixels, drawn one animation frame at a time.
(function (page) {
  'use strict';

  const { HANDLE, handlePoints } = page.geometry;

  const COLORS = {
    burn: '#ec8a3a',
    burnLight: '#f2b483',
    keep: '#46c46e',
    select: '#eef0f3',
    // a dark edge around the light selection outline, so it shows on light
    // screenshots as well as dark ones
    selectEdge: 'rgba(12,13,16,0.9)',
  };

  function hexAlpha(hex, alpha) {
    const n = parseInt(hex.slice(1), 16);
    return `rgba(${(n >> 16) & 255},${(n >> 8) & 255},${n & 255},${alpha})`;
  }

  function roundRectPath(c, x, y, w, h) {
    c.beginPath();
    c.rect(x, y, w, h);
  }

  // `canvas` is the page's canvas element; `getApp` answers the page.
  function createCanvasView(canvas, win, getApp) {
    const ctx2d = canvas.getContext('2d');
    const app = () => getApp();
    let frameRequested = false;
    let lastFrame = null;
    const reduced = () => !!(win.matchMedia && win.matchMedia('(prefers-reduced-motion: reduce)').matches);

    // The image's size on screen at the current zoom, in CSS pixels.
    function shownSize() {
      const current = app();
      const scale = current.zoom.scale();
      return {
        width: Math.max(1, Math.round(current.document.width() * scale)),
        height: Math.max(1, Math.round(current.document.height() * scale)),
      };
    }

    function requestFrame() {
      if (frameRequested) return;
      frameRequested = true;
      win.requestAnimationFrame(frame);
    }

    // Sizes the canvas to the zoomed image, in device pixels behind the CSS size.
    function resize() {
      const { width: w, height: h } = shownSize();
      const dpr = win.devicePixelRatio || 1;
      canvas.style.width = w + 'px';
      canvas.style.height = h + 'px';
      canvas.width = Math.max(1, Math.round(w * dpr));
      canvas.height = Math.max(1, Math.round(h * dpr));
    }

    function frame(ts) {
      frameRequested = false;
      const current = app();
      const dt = lastFrame === null ? 16 : Math.min(100, Math.max(0, ts - lastFrame));
      lastFrame = ts;
      const more = current.motion.advance(dt, reduced(), {
        hasImage: current.document.hasImage(),
        processing: current.scan.processing(),
        regions: current.document.regions(),
      });
      render();
      if (more) requestFrame();
      else lastFrame = null;
    }

    function drawOverlay(c, region, selectedOnly, selected, scale) {
      const x = region.x * scale;
      const y = region.y * scale;
      const w = region.w * scale;
      const h = region.h * scale;
      c.save();
      if (region.is_protected) {
        c.fillStyle = 'rgba(70,196,110,0.15)';
        c.fillRect(x, y, w, h);
        c.setLineDash([5, 3]);
        c.lineWidth = 1.5;
        c.strokeStyle = COLORS.keep;
        roundRectPath(c, x, y, w, h);
        c.stroke();
      } else {
        const secret = region.severity === 'secret';
        const tint = secret ? COLORS.burnLight : COLORS.burn;
        c.fillStyle = hexAlpha(tint, secret ? 0.16 : 0.11);
        c.fillRect(x, y, w, h);
        c.setLineDash([6, 4]);
        c.lineDashOffset = -app().motion.dashPhase();
        c.lineWidth = secret ? 2 : 1.25;
        c.strokeStyle = tint;
        c.shadowColor = hexAlpha(tint, 0.75);
        c.shadowBlur = secret ? 8 : 5;
        roundRectPath(c, x, y, w, h);
        c.stroke();
      }
      c.restore();
      if (selected) {
        c.save();
        c.setLineDash([]);
        c.lineWidth = 2;
        c.strokeStyle = COLORS.selectEdge;
        c.strokeRect(x - 3, y - 3, w + 6, h + 6);
        c.lineWidth = 2;
        c.strokeStyle = COLORS.select;
        c.strokeRect(x - 1, y - 1, w + 2, h + 2);
        if (selectedOnly) {
          for (const p of handlePoints(region, scale)) {
            c.fillStyle = COLORS.burn;
            c.fillRect(p.x - HANDLE / 2, p.y - HANDLE / 2, HANDLE, HANDLE);
            c.lineWidth = 1;
            c.strokeStyle = '#ffffff';
            c.strokeRect(p.x - HANDLE / 2, p.y - HANDLE / 2, HANDLE, HANDLE);
          }
        }
        c.restore();
      }
    }

    function render() {
      const current = app();
      const review = current.document;
      const motion = current.motion;
      const scale = current.zoom.scale();
      const c = ctx2d;
      if (!review.hasImage() || !c) return;
      const { width: W, height: H } = shownSize();
      c.setTransform(canvas.width / W, 0, 0, canvas.height / H, 0, 0);
      c.clearRect(0, 0, W, H);
      c.imageSmoothingEnabled = true;
      c.imageSmoothingQuality = 'high';
      c.globalAlpha = 1;
      c.globalCompositeOperation = 'source-over';
      c.drawImage(review.image(), 0, 0, W, H);
      const burned = current.exporter.cachedBurn();
      const burnProgress = motion.burnProgress();
      if (burned && burnProgress > 0) {
        c.globalAlpha = burnProgress;
        c.drawImage(burned, 0, 0, W, H);
        c.globalAlpha = 1;
      }
      const sweeping = motion.sweeping();
      const sweepX = W * Math.max(0, motion.sweep());
      if (sweeping && burned) {
        c.save();
        c.beginPath();
        c.rect(0, 0, sweepX, H);
        c.clip();
        c.drawImage(burned, 0, 0, W, H);
        c.restore();
      }
      // Without burned pixels to show, the overlays stay: the bare image is
      // never presented as the burned result.
      const shownBurn = burned ? burnProgress : 0;
      if (1 - shownBurn > 0.01) {
        c.save();
        c.globalAlpha = 1 - shownBurn;
        if (sweeping) {
          c.beginPath();
          c.rect(sweepX, 0, W - sweepX, H);
          c.clip();
        }
        const only = review.selectionSize() === 1;
        for (const region of review.regions()) {
          drawOverlay(c, region, only, review.isSelected(region.id), scale);
        }
        const drawing = current.input.drawing();
        if (drawing) {
          const r = drawing.rect;
          c.setLineDash([6, 4]);
          c.lineWidth = 1.5;
          c.strokeStyle = drawing.protect ? COLORS.keep : COLORS.burn;
          c.strokeRect(r.x * scale, r.y * scale, r.w * scale, r.h * scale);
        }
        c.restore();
      }
      if (sweeping) {
        c.save();
        c.globalCompositeOperation = 'lighter';
        const bandW = Math.max(10, W * 0.05);
        const g = c.createLinearGradient(sweepX - bandW, 0, sweepX + bandW, 0);
        g.addColorStop(0, hexAlpha(COLORS.burn, 0));
        g.addColorStop(0.46, hexAlpha(COLORS.burn, 0.3));
        g.addColorStop(0.5, hexAlpha(COLORS.burnLight, 0.8));
        g.addColorStop(1, hexAlpha(COLORS.burn, 0));
        c.fillStyle = g;
        c.fillRect(sweepX - bandW, 0, 2 * bandW, H);
        c.shadowColor = COLORS.burn;
        c.shadowBlur = 16;
        c.fillStyle = hexAlpha(COLORS.burnLight, 0.9);
        c.fillRect(sweepX - 1, 0, 2, H);
        c.restore();
      }
      if (current.scan.processing()) {
        const y = motion.scanPhase() * H;
        c.save();
        const g = c.createLinearGradient(0, y - 40, 0, y);
        g.addColorStop(0, hexAlpha(COLORS.burn, 0));
        g.addColorStop(1, hexAlpha(COLORS.burn, 0.35));
        c.fillStyle = g;
        c.fillRect(0, y - 40, W, 40);
        c.shadowColor = COLORS.burn;
        c.shadowBlur = 10;
        c.fillStyle = COLORS.burn;
        c.fillRect(0, y - 1, W, 2);
        c.restore();
      }
      if (current.preferences.theme() === 'hacker') {
        c.save();
        c.fillStyle = 'rgba(0,0,0,0.14)';
        for (let y = 0; y < H; y += 3) c.fillRect(0, y, W, 1);
        c.restore();
      }
    }

    return { requestFrame, resize };
  }

  page.canvasView = { COLORS, createCanvasView };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));

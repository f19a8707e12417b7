// Pointer and keyboard input: what a key press means, and drawing, moving
// and resizing regions with the mouse.
(function (page) {
  'use strict';

  const { deepCopy } = page.text;
  const { HANDLE_CURSORS, normRect, hitRegion, hitHandle, resizeRect } = page.geometry;
  const { blankRegion } = page.document;
  const { STYLES } = page.editing;

  // Decides what a key press does. `ev` carries code, key, ctrlKey, metaKey,
  // shiftKey, altKey and repeat; `ctx` the page's situation.
  function keyAction(ev, ctx) {
    const mod = !!(ev.ctrlKey || ev.metaKey);
    const code = ev.code;
    const key = ev.key;
    if (ctx.exporting) return { action: null, prevent: true };
    if (ctx.confirmOpen) {
      return { action: key === 'Escape' ? 'cancelConfirm' : null, prevent: false };
    }
    if (mod && ev.shiftKey && code === 'KeyE') return { action: 'export', prevent: true };
    if (mod && ev.shiftKey && code === 'Digit2') return { action: 'capture', prevent: true };
    if (mod && ev.altKey && code === 'KeyI') return { action: 'toggleInspector', prevent: true };
    if (mod && code === 'KeyO') return { action: 'open', prevent: true };
    if (ctx.inTextField) return { action: null, prevent: false };
    if (mod && code === 'KeyV') return { action: 'paste', prevent: true };
    if (mod && code === 'KeyC' && !ctx.textSelected) return { action: 'copy', prevent: true };
    if (mod && code === 'KeyZ' && !ev.shiftKey) return { action: 'undo', prevent: true };
    if (mod && ((code === 'KeyZ' && ev.shiftKey) || code === 'KeyY')) {
      return { action: 'redo', prevent: true };
    }
    if (mod && code === 'Digit0') return { action: 'fit', prevent: true };
    if (mod && (code === 'Equal' || code === 'NumpadAdd')) return { action: 'zoomIn', prevent: true };
    if (mod && (code === 'Minus' || code === 'NumpadSubtract')) {
      return { action: 'zoomOut', prevent: true };
    }
    if (mod && code === 'KeyA') return { action: 'selectAll', prevent: true };
    if (code === 'Space') return { action: ev.repeat ? null : 'previewOn', prevent: true };
    if ((key === 'Delete' || key === 'Backspace') && ctx.hasSelection) {
      return { action: 'delete', prevent: false };
    }
    const digit = /^Digit([1-4])$/.exec(code || '');
    if (digit && !mod && !ev.altKey && ctx.hasSelection) {
      return { action: 'style:' + STYLES[Number(digit[1]) - 1][0], prevent: false };
    }
    if (key === 'Escape') return { action: 'escape', prevent: false };
    return { action: null, prevent: false };
  }

  // The page's part: `app` is the page being assembled, `ctx` what the
  // parts share (see page.js).
  function createInput(app, ctx) {
    const { view, doc, history, motion, uuid } = ctx;
    let drag = null; // the mouse gesture in progress: draw, move or resize

    // The single selected region, if exactly one is selected.
    function onlySelected() {
      return doc.selectionSize() === 1 ? doc.regionById(doc.selectedIds()[0]) : null;
    }

    function pointerDown(pt, mods) {
      if (!doc.hasImage() || motion.sweeping() || app.exporter.running()) return;
      const only = onlySelected();
      const handle = only && hitHandle(only, pt, app.zoom.scale());
      if (handle) {
        const dropped = app.pushUndo();
        drag = { type: 'resize', handle, region: only, orig: deepCopy(only), dropped };
        return;
      }
      const hit = hitRegion(doc.regions(), pt);
      if (hit) {
        if (mods.shift) {
          app.toggleSelected(hit.id);
          if (doc.isSelected(hit.id)) view.showInList(hit.id);
          return;
        }
        if (!doc.isSelected(hit.id)) app.select([hit.id]);
        view.showInList(hit.id);
        const starts = new Map();
        for (const region of doc.regions()) {
          if (doc.isSelected(region.id)) starts.set(region.id, { x: region.x, y: region.y });
        }
        const dropped = app.pushUndo();
        drag = { type: 'move', start: pt, moved: false, starts, dropped };
        return;
      }
      if (doc.selectionSize()) app.clearSelection();
      drag = { type: 'draw', protect: !!mods.alt, start: pt, current: pt };
    }

    function pointerMove(pt) {
      if (!drag) return;
      if (drag.type === 'draw') {
        drag.current = pt;
      } else if (drag.type === 'move') {
        const dx = pt.x - drag.start.x;
        const dy = pt.y - drag.start.y;
        for (const region of doc.regions()) {
          const start = drag.starts.get(region.id);
          if (start) {
            region.x = start.x + dx;
            region.y = start.y + dy;
          }
        }
        if (Math.abs(dx) + Math.abs(dy) > 1) drag.moved = true;
        app.forgetBurned();
      } else if (drag.type === 'resize') {
        Object.assign(drag.region, resizeRect(drag.orig, drag.handle, pt));
        app.forgetBurned();
      }
      view.requestFrame();
    }

    function pointerUp() {
      const ended = drag;
      if (!ended) return;
      drag = null;
      if (ended.type === 'draw') {
        const rect = normRect(ended.start, ended.current);
        if (rect.w >= 4 && rect.h >= 4) {
          app.pushUndo();
          const region = blankRegion(uuid(), rect, { is_protected: ended.protect });
          doc.addRegion(region);
          doc.select([region.id]);
          app.regionsChanged();
          app.selectionChanged();
        }
      } else if (ended.type === 'move' && !ended.moved) {
        // A click without movement leaves no undo step behind, restoring the
        // oldest snapshot if the push had to drop it.
        history.retract(ended.dropped);
        // Sub-pixel jitter is put back as well.
        for (const region of doc.regions()) {
          const start = ended.starts.get(region.id);
          if (start) {
            region.x = start.x;
            region.y = start.y;
          }
        }
      } else {
        app.regionsChanged();
      }
      view.requestFrame();
    }

    function cursorAt(pt) {
      if (!doc.hasImage()) return 'default';
      const only = onlySelected();
      const handle = only && hitHandle(only, pt, app.zoom.scale());
      if (handle) return HANDLE_CURSORS[handle];
      return hitRegion(doc.regions(), pt) ? 'move' : 'crosshair';
    }

    function runAction(action) {
      switch (action) {
        case 'cancelConfirm': app.cancelUnsafe(); break;
        case 'export': app.exportImage(); break;
        case 'capture': app.capture(); break;
        case 'toggleInspector': app.togglePanel('inspector'); break;
        case 'open': app.openDialog(); break;
        case 'paste': app.paste(); break;
        case 'copy': app.copyRedacted(); break;
        case 'undo': app.undo(); break;
        case 'redo': app.redo(); break;
        case 'fit': app.fitCanvas(); break;
        case 'zoomIn': app.zoomBy(1.25); break;
        case 'zoomOut': app.zoomBy(1 / 1.25); break;
        case 'selectAll': app.selectAll(); break;
        case 'previewOn': app.setPreview(true); break;
        case 'delete': app.deleteRegions(doc.selectedIds()); break;
        case 'escape':
          app.closeMenu();
          app.clearSelection();
          break;
        default:
          if (action && action.startsWith('style:')) {
            app.requestStyle(doc.selectedIds(), action.slice(6));
          }
      }
    }

    function keyDown(ev, keyCtx) {
      const decision = keyAction(ev, Object.assign({
        exporting: app.exporter.running(),
        confirmOpen: app.editing.pendingStyle() !== null,
        hasSelection: doc.selectionSize() > 0,
      }, keyCtx));
      if (decision.action) runAction(decision.action);
      return decision;
    }

    function keyUp(ev, keyCtx) {
      if (ev.code !== 'Space' || app.exporter.running() || keyCtx.inTextField) return;
      app.setPreview(false);
    }

    return {
      pointerDown,
      pointerMove,
      pointerUp,
      cursorAt,
      keyDown,
      keyUp,
      cancelDrag() {
        drag = null;
      },
      input: {
        // 'draw', 'move', 'resize', or null without a gesture.
        dragKind: () => (drag ? drag.type : null),
        // The rectangle being drawn ({ rect, protect }), or null.
        drawing: () => (drag && drag.type === 'draw'
          ? { rect: normRect(drag.start, drag.current), protect: drag.protect } : null),
      },
    };
  }

  page.input = { keyAction, createInput };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));

// Selection and editing: selecting regions, their style, fill and
// protection, deleting them, and undo and redo of every edit.
(function (page) {
  'use strict';

  // The style and fill words the program reads back, in its order, each with
  // the label the page shows for it (a translation key). Blur and pixelate
  // can be undone by an attacker, so they are asked about before a secret
  // takes them.
  const STYLES = [['solid', 'Solid'], ['labeled', 'Labeled'], ['blur', 'Blur'], ['pixelate', 'Pixelate']];
  const FILLS = [['black', 'Black'], ['white', 'White'], ['grey', 'Grey']];
  const isStyle = (kind) => STYLES.some(([word]) => word === kind);
  const isFill = (fill) => FILLS.some(([word]) => word === fill);
  const isReversible = (kind) => kind === 'blur' || kind === 'pixelate';

  function styleTargets(regions, ids) {
    const wanted = new Set(ids);
    return regions.filter((r) => wanted.has(r.id) && !r.is_protected);
  }

  function needsConfirm(targets, kind) {
    return isReversible(kind) && targets.some((r) => r.severity === 'secret');
  }

  // The page's part: `app` is the page being assembled, `ctx` what the
  // parts share (see page.js).
  function createEditing(app, ctx) {
    const { view, doc, history } = ctx;
    let pendingUnsafe = null; // a reversible style on a secret, waiting for the answer
    let reveal = false; // the inspector shows the selected match in the clear

    function regionsChanged() {
      if (!app.exporter.running()) app.forgetBurned();
      view.requestFrame();
    }

    function renderPanels() {
      view.renderList();
      view.renderInspector();
    }

    function selectionChanged() {
      reveal = false;
      view.requestFrame();
      renderPanels();
    }

    function pushUndo() {
      return history.record(JSON.stringify(doc.regions()));
    }

    function restore(snapshot) {
      app.cancelDrag(); // a drag in progress referred to the replaced regions
      doc.replaceRegions(JSON.parse(snapshot));
      regionsChanged();
      renderPanels();
    }

    function undo() {
      const snapshot = history.undo(JSON.stringify(doc.regions()));
      if (snapshot !== null) restore(snapshot);
    }

    function redo() {
      const snapshot = history.redo(JSON.stringify(doc.regions()));
      if (snapshot !== null) restore(snapshot);
    }

    function select(ids) {
      doc.select(ids);
      selectionChanged();
    }

    function toggleSelected(id) {
      doc.toggleSelected(id);
      selectionChanged();
    }

    // A click on a list row: selects only that region, or with `toggle`
    // adds or removes it; a region it selects is brought into view on a
    // zoomed canvas.
    function selectRow(id, toggle) {
      if (toggle) toggleSelected(id);
      else select([id]);
      const region = doc.isSelected(id) ? doc.regionById(id) : null;
      if (region) view.showOnCanvas(region, app.zoom.scale());
    }

    function clearSelection() {
      doc.select([]);
      selectionChanged();
    }

    function selectAll() {
      select(doc.regions().map((r) => r.id));
    }

    function requestStyle(ids, kind) {
      if (!isStyle(kind)) return;
      const targets = styleTargets(doc.regions(), ids);
      if (targets.length === 0) return;
      if (needsConfirm(targets, kind)) {
        pendingUnsafe = { ids: Array.from(ids), kind };
        view.showConfirm(true);
        return;
      }
      applyStyle(ids, kind);
    }

    function applyStyle(ids, kind) {
      const targets = styleTargets(doc.regions(), ids);
      if (targets.length === 0) return;
      pushUndo();
      for (const region of targets) {
        if (region.style && typeof region.style === 'object') region.style.kind = kind;
        else region.style = { kind, fill: 'black' };
      }
      regionsChanged();
      view.renderInspector();
    }

    function confirmUnsafe() {
      const pending = pendingUnsafe;
      pendingUnsafe = null;
      view.showConfirm(false);
      if (pending) applyStyle(pending.ids, pending.kind);
    }

    function cancelUnsafe() {
      pendingUnsafe = null;
      view.showConfirm(false);
    }

    function setFill(id, fill) {
      const region = doc.regionById(id);
      if (!region || !isFill(fill)) return;
      pushUndo();
      region.style.fill = fill;
      regionsChanged();
    }

    function setProtected(id, on) {
      const region = doc.regionById(id);
      if (!region) return;
      pushUndo();
      region.is_protected = !!on;
      regionsChanged();
      renderPanels(); // the tag and the severity badge both change
    }

    function deleteRegions(ids) {
      const gone = new Set(ids);
      if (!doc.regions().some((r) => gone.has(r.id))) return;
      pushUndo();
      doc.removeRegions(gone);
      regionsChanged();
      renderPanels();
    }

    function deleteGroup(category) {
      deleteRegions(doc.regions().filter((r) => r.category === category).map((r) => r.id));
    }

    function toggleReveal() {
      reveal = !reveal;
      view.renderInspector();
    }

    return {
      regionsChanged,
      renderPanels,
      selectionChanged,
      pushUndo,
      undo,
      redo,
      regionById: (id) => doc.regionById(id),
      select,
      toggleSelected,
      selectRow,
      clearSelection,
      selectAll,
      requestStyle,
      applyStyle,
      confirmUnsafe,
      cancelUnsafe,
      setFill,
      setProtected,
      deleteRegions,
      deleteGroup,
      toggleReveal,
      editing: {
        // The style waiting for the answer to the question ({ ids, kind }), or null.
        pendingStyle: () => pendingUnsafe,
        revealed: () => reveal,
      },
    };
  }

  page.editing = { STYLES, FILLS, isReversible, styleTargets, needsConfirm, createEditing };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));

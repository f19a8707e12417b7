// The document under review: the image the program holds (by revision), its
// regions in drawing order and which of them are selected.
(function (page) {
  'use strict';

  function blankRegion(id, rect, extra) {
    return Object.assign({
      id,
      x: rect.x,
      y: rect.y,
      w: rect.w,
      h: rect.h,
      style: { kind: 'solid', fill: 'black' },
      label: null,
      category: null,
      category_display: null,
      severity: null,
      value: null,
      is_protected: false,
    }, extra || {});
  }

  function createDocument() {
    let image = null; // the decoded bitmap
    let width = 0;
    let height = 0;
    let path = null;
    let revision = 0;
    let regions = [];
    let selection = new Set();

    function pruneSelection() {
      const ids = new Set(regions.map((r) => r.id));
      for (const id of Array.from(selection)) {
        if (!ids.has(id)) selection.delete(id);
      }
    }

    return {
      hasImage: () => !!image,
      image: () => image,
      width: () => width,
      height: () => height,
      path: () => path,
      revision: () => revision,
      // A new image from the program (`info` as it answered) replaces the old
      // one and everything drawn on it.
      showImage(info, decoded) {
        image = decoded;
        revision = info.revision;
        width = info.width;
        height = info.height;
        path = typeof info.path === 'string' ? info.path : null;
        regions = [];
        selection = new Set();
      },

      // The live list; parts that edit a region in place change it here.
      regions: () => regions,
      replaceRegions(list) {
        regions = list;
        pruneSelection();
      },
      addRegion(region) {
        regions.push(region);
      },
      regionById: (id) => regions.find((r) => r.id === id) || null,

      selectedIds: () => Array.from(selection),
      selectionSize: () => selection.size,
      isSelected: (id) => selection.has(id),
      select(ids) {
        selection = new Set(ids);
      },
      toggleSelected(id) {
        if (selection.has(id)) selection.delete(id);
        else selection.add(id);
      },
      // Takes the regions with these ids out of the list and the selection.
      removeRegions(ids) {
        const gone = new Set(ids);
        regions = regions.filter((r) => !gone.has(r.id));
        for (const id of gone) selection.delete(id);
      },
    };
  }

  page.document = { blankRegion, createDocument };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));

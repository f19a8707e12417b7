// Export: the guard before an export, burning the redactions into the
// program's copy, saving or copying it with the burn band sweeping across,
// the held-Space burn preview, and the session's pseudonym mapping.
(function (page) {
  'use strict';

  const { deepCopy, fileName, pickPath } = page.text;
  const { SWEEP_MS } = page.motion;

  const BUSY_STATUS = 'Wait for loading, scanning, or the current export to finish.';
  const SCAN_FAILED_QUESTION = 'Automatic detection failed. Have you reviewed every sensitive area and want to export your manual redactions?';
  const COPY_FAILED_STATUS = 'Image saved; clipboard copy failed. You can retry Copy.';

  function suggestedExportPath(path, nowMs) {
    const base = path && !path.startsWith('(') ? path : 'Screenshot';
    return base.replace(/\.(png|jpg|jpeg)$/i, '') + '-redacted-' + nowMs + '.png';
  }

  function exportFormatFor(path) {
    return /\.(jpg|jpeg)$/i.test(path) ? 'jpeg' : 'png';
  }

  // The page's part: `app` is the page being assembled, `ctx` what the
  // parts share (see page.js).
  function createExport(app, ctx) {
    const { env, view, doc, history, motion, invoke, status, setStatus, now, raf, later, reducedMotion } = ctx;
    const t = (key, values) => app.t(key, values);
    let exporting = false;
    let burned = null; // { key, image }: the burned bitmap of exactly these regions
    let previewHeld = false;

    function forgetBurned() {
      burned = null;
    }

    function burnKey() {
      return JSON.stringify([doc.revision(), doc.regions()]);
    }

    function busy() {
      return !doc.hasImage() || app.scan.loading() || app.scan.processing() || exporting;
    }

    async function ask(message) {
      try {
        return (await invoke('dialog_ask', { message, title: 'Murkline' })) === true;
      } catch (e) {
        return env.confirm ? !!env.confirm(message) : false;
      }
    }

    async function canStartExport() {
      if (busy()) {
        setStatus(BUSY_STATUS);
        return false;
      }
      if (app.scan.failed()) {
        if (!(await ask(SCAN_FAILED_QUESTION))) return false;
        // Something may have started while the question was open.
        if (busy()) {
          setStatus(BUSY_STATUS);
          return false;
        }
      }
      return true;
    }

    async function withExport(action) {
      if (!(await canStartExport())) return;
      exporting = true;
      view.setInert(true);
      let snapshotId = null;
      try {
        const regions = deepCopy(doc.regions());
        const key = JSON.stringify([doc.revision(), regions]);
        const image = await status.during(t('Preparing the export…'), async () => {
          const prepared = await invoke('prepare_export', { revision: doc.revision(), regions });
          if (!prepared || typeof prepared.id !== 'string') throw new Error('the program sent no export');
          snapshotId = prepared.id;
          return env.decodeImage(prepared.data_url);
        });
        burned = { key, image };
        await action(snapshotId, image);
      } catch (e) {
        view.setInert(false);
        setStatus(t('Export error: {error}', { error: app.tError(e) }));
      } finally {
        if (snapshotId !== null) {
          try {
            await invoke('finish_export', { snapshotId });
          } catch (e) { /* releasing is best effort */ }
        }
        exporting = false;
        view.setInert(false);
        // The burned bitmap stays only while it still matches the regions, so
        // the fade after a sweep shows burned pixels, never the bare image.
        if (burned && burned.key !== burnKey()) forgetBurned();
        view.requestFrame();
      }
    }

    // The next animation frame, or a short timer when frames stop coming (a
    // hidden window gets none), so an export never waits for the window.
    function waitFrame() {
      return new Promise((resolve) => {
        let done = false;
        const go = () => {
          if (!done) {
            done = true;
            resolve();
          }
        };
        raf(go);
        later(go, 100);
      });
    }

    async function burnSweep(landing, image) {
      if (!image || reducedMotion()) {
        await landing();
        return;
      }
      if (doc.selectionSize()) app.clearSelection();
      const start = now();
      motion.startSweep();
      view.requestFrame();
      for (;;) {
        await waitFrame();
        const elapsed = now() - start;
        motion.moveSweep(elapsed);
        view.requestFrame();
        if (elapsed >= SWEEP_MS) break;
      }
      motion.landSweep();
      view.requestFrame();
      try {
        await landing();
      } finally {
        later(() => {
          motion.showBurned(false);
          view.requestFrame();
        }, 500);
      }
    }

    function copyToClipboard(snapshotId) {
      return status.during(t('Copying to the clipboard…'), () => invoke('copy_redacted', { snapshotId }));
    }

    function exportImage() {
      return withExport(async (snapshotId, image) => {
        const defaultPath = suggestedExportPath(doc.path(), now());
        const chosen = pickPath(await invoke('dialog_save', {
          defaultPath,
          filters: [
            { name: 'PNG', extensions: ['png'] },
            { name: 'JPEG', extensions: ['jpg', 'jpeg'] },
          ],
        }));
        if (!chosen) return;
        const format = exportFormatFor(chosen);
        await burnSweep(async () => {
          await status.during(t('Saving {name}…', { name: fileName(chosen) }),
            () => invoke('export_image', { snapshotId, format, quality: 0.9, outPath: chosen }));
          try {
            await copyToClipboard(snapshotId);
          } catch (e) {
            setStatus(COPY_FAILED_STATUS);
            return;
          }
          setStatus(t('Exported {name} · copied to clipboard', { name: fileName(chosen) }));
        }, image);
      });
    }

    function copyRedacted() {
      return withExport(async (snapshotId) => {
        await copyToClipboard(snapshotId);
        setStatus(t('Redacted image copied to clipboard'));
      });
    }

    async function exportMapping() {
      try {
        const csv = await invoke('session_csv', {});
        const path = pickPath(await invoke('dialog_save', {
          defaultPath: 'murkline-session-mapping.csv',
          filters: [{ name: 'CSV', extensions: ['csv'] }],
        }));
        if (!path) return;
        await invoke('write_text_file', { path, contents: String(csv) });
        setStatus(t('Mapping exported'));
      } catch (e) {
        // a failed step ends the flow quietly
      }
    }

    async function newSession() {
      if (app.scan.processing() || exporting || app.scan.loading()) return;
      try {
        await invoke('session_clear', {});
      } catch (e) {
        return;
      }
      history.clear();
      for (const region of doc.regions()) region.label = null;
      app.regionsChanged();
      app.renderPanels();
      setStatus(t('New session — pseudonyms reset'));
    }

    // --- burn preview

    async function burnedImage() {
      const key = burnKey();
      if (burned && burned.key === key) return burned.image;
      const image = await status.during(t('Preparing the preview…'), async () => {
        const url = await invoke('burn_preview', { revision: doc.revision(), regions: deepCopy(doc.regions()) });
        return env.decodeImage(url);
      });
      if (burnKey() === key) burned = { key, image };
      return image;
    }

    async function setPreview(on) {
      if (!doc.hasImage()) return;
      previewHeld = on;
      if (on) {
        try {
          await burnedImage();
        } catch (e) {
          return;
        }
        if (!previewHeld) return; // released before the bitmap arrived
        motion.showBurned(true);
      } else {
        motion.showBurned(false);
      }
      view.requestFrame();
    }

    return {
      forgetBurned,
      canStartExport,
      withExport,
      burnSweep,
      exportImage,
      copyRedacted,
      exportMapping,
      newSession,
      burnedImage,
      setPreview,
      exporter: {
        running: () => exporting,
        // The burned bitmap the canvas fades to and the sweep uncovers, or null.
        cachedBurn: () => (burned ? burned.image : null),
      },
    };
  }

  page.export = { suggestedExportPath, exportFormatFor, createExport };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));

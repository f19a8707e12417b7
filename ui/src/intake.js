// Intake and scan: bringing an image in (paste, capture, open, drop, shell
// events), the profiles and chrome presets, and the scans whose results are
// merged with what the user already reviewed.
(function (page) {
  'use strict';

  const ReviewDecisions = globalThis.ReviewDecisions ||
    (typeof require === 'function' ? require('../review.js').ReviewDecisions : null);
  const { errorText, mask, pickPath } = page.text;
  const { tError } = page.preferences;
  const { blankRegion } = page.document;

  const PRIVATE_KEY_NOTE = ' · Private key: review the full block, including clipped lines.';

  function intakeFailureStatus(message, t) {
    const text = errorText(message);
    if (text.includes('CANCELLED')) return t('Capture cancelled');
    if (text.includes('No image on the clipboard')) return t('No image on the clipboard');
    return tError(text, t);
  }

  function scanStatus(regions, profileText, t) {
    const n = regions.length;
    let text;
    if (n === 0) text = t('No detections — review manually before exporting');
    else if (n === 1) text = t('1 detection · {profile}', { profile: profileText });
    else text = t('{n} detections · {profile}', { n, profile: profileText });
    if (regions.some((r) => r && r.category === 'privateKey')) text += PRIVATE_KEY_NOTE;
    return text;
  }

  // The page's part: `app` is the page being assembled, `ctx` what the
  // parts share (see page.js).
  function createIntake(app, ctx) {
    const { env, view, doc, history, motion, invoke, uuid, setStatus } = ctx;
    const t = (key, values) => app.t(key, values);
    let loading = false;
    let processing = false;
    let scanFailed = false;
    let pipelineRun = 0; // only the newest scan's answer is used
    let intakeRun = 0; // only the newest intake's image is shown
    let shownRun = 0; // the intake whose image is shown
    let reviewDecisions = new ReviewDecisions();
    const allowlist = [];
    let profiles = [];
    let profileId = '';

    function setProcessing(on) {
      processing = on;
      ctx.status.setScanning(on);
      view.requestFrame();
    }

    // --- profiles and presets

    async function loadProfiles() {
      let list;
      try {
        list = await invoke('profiles', {});
      } catch (e) {
        return;
      }
      if (!Array.isArray(list)) return;
      profiles = list.filter((p) => p && typeof p.id === 'string');
      const keep = profiles.some((p) => p.id === profileId);
      if (!keep) profileId = profiles.length ? profiles[0].id : '';
      view.fillProfiles(profiles.map((p) => ({ id: p.id, text: t(String(p.name)) })), profileId);
    }

    function profileText() {
      const profile = profiles.find((p) => p.id === profileId);
      return profile ? t(String(profile.name)) : '';
    }

    function chooseProfile(id) {
      profileId = id;
      if (doc.hasImage()) runPipeline();
    }

    async function loadScrubPresets() {
      try {
        const presets = await invoke('chrome_scrub_presets', {});
        if (!Array.isArray(presets)) throw new Error('no presets');
        view.fillScrub(presets.map((p) => ({ value: JSON.stringify(p), text: t(String(p.title)) })));
      } catch (e) {
        view.fillScrub(null);
      }
    }

    function addScrubStrip(value) {
      if (!value) return;
      let preset;
      try {
        preset = JSON.parse(value);
      } catch (e) {
        return;
      }
      if (!doc.hasImage() || !preset || ![preset.x, preset.y, preset.w, preset.h].every(Number.isFinite)) {
        view.resetScrub();
        return;
      }
      app.pushUndo();
      doc.addRegion(blankRegion(uuid(), preset, { chrome_title: String(preset.title) }));
      view.resetScrub();
      app.regionsChanged();
      view.renderList();
    }

    // --- image intake

    // The newest intake wins: one that starts while another is still
    // loading or scanning takes over, and the older one's image (or failure)
    // is dropped when it arrives. `label` is the text shown while the image
    // comes in, null to keep the status (a capture has its own).
    async function loadImageFromInfoCall(call, label = t('Opening the image…')) {
      if (app.exporter.running()) return;
      intakeRun += 1;
      const run = intakeRun;
      const newest = () => run === intakeRun;
      loading = true;
      app.forgetBurned();
      const endStep = ctx.status.begin(label);
      try {
        let info;
        try {
          info = await call();
        } catch (e) {
          if (!newest()) return;
          setStatus(intakeFailureStatus(e, t));
          scanFailed = true;
          return;
        }
        try {
          if (!info || typeof info.data_url !== 'string') throw new Error('the program sent no image');
          const img = await env.decodeImage(info.data_url);
          if (!newest()) return;
          // From here a scan still running for the image this one replaces
          // is stale. Not before: an intake that fails leaves the shown
          // image, and its scan's detections, in place.
          pipelineRun += 1;
          setProcessing(false);
          shownRun = run;
          doc.showImage(info, img);
          scanFailed = false;
          reviewDecisions = new ReviewDecisions();
          history.clear();
          app.cancelDrag();
          app.forgetBurned();
          motion.reset();
          view.showImage();
          app.fitCanvas();
          app.renderPanels();
          await loadScrubPresets();
          if (!newest()) return;
          endStep();
          await runPipeline();
        } catch (e) {
          if (!newest()) return;
          scanFailed = true;
          setStatus('Image loading failed: ' + tError(e, t));
        }
      } finally {
        endStep();
        if (newest()) loading = false;
      }
    }

    function openPath(path) {
      return loadImageFromInfoCall(() => invoke('open_image', { path }));
    }

    function paste() {
      return loadImageFromInfoCall(() => invoke('paste_image', {}));
    }

    function capture() {
      setStatus(t('Select an area to capture…'));
      return loadImageFromInfoCall(() => invoke('capture_screenshot', {}), null);
    }

    async function openDialog() {
      let result;
      try {
        result = await invoke('dialog_open', {
          filters: [{ name: t('Images'), extensions: ['png', 'jpg', 'jpeg'] }],
          multiple: false,
        });
      } catch (e) {
        return;
      }
      const path = pickPath(result);
      if (path) await openPath(path);
    }

    function openDropped(payload) {
      const paths = payload && Array.isArray(payload.paths) ? payload.paths : [];
      const first = paths.find((p) => typeof p === 'string' && p !== '');
      if (first) return openPath(first);
      return Promise.resolve();
    }

    function listenToShell() {
      if (!ctx.bridge.canListen) return;
      const on = (name, handler) => ctx.bridge.listen(name, handler).catch(() => {});
      on('tray://capture', () => capture());
      on('tray://paste', () => paste());
      on('tray://open', () => openDialog());
      on('open-file', (path) => {
        if (typeof path === 'string' && path !== '') openPath(path);
      });
      on('murkline://file-drop', (payload) => openDropped(payload));
    }

    // --- scans

    // `note` leads every status of this scan (the allowlist confirmation).
    async function runPipeline(note = '') {
      if (!doc.hasImage() || app.exporter.running()) return;
      pipelineRun += 1;
      const run = pipelineRun;
      // While a newer image is on its way the status says so: the scan of
      // the one still shown lands quietly.
      const say = (text) => {
        if (!(loading && intakeRun !== shownRun)) setStatus(note ? note + ' ' + text : text);
      };
      say(t('Scanning…'));
      setProcessing(true);
      scanFailed = false;
      try {
        const planned = await invoke('analyze', {
          revision: doc.revision(),
          profileId,
          allowlist: allowlist.slice(),
        });
        if (run !== pipelineRun) return;
        if (!Array.isArray(planned)) throw new Error('the program sent no regions');
        app.pushUndo();
        doc.replaceRegions(reviewDecisions.merge(planned, doc.regions()));
        app.regionsChanged();
        app.renderPanels();
        say(scanStatus(planned, profileText(), t));
      } catch (e) {
        if (run === pipelineRun) {
          scanFailed = true;
          say(t('OCR failed') + ' — ' + tError(e, t) + '. Review manually before exporting.');
        }
      } finally {
        if (run === pipelineRun) setProcessing(false);
      }
    }

    // Never suggests this value again in this session, and rescans without
    // it. Its boxes all go, those the user restyled too: the request to keep
    // the value visible is newer than any edit of them. The confirmation
    // stays in front of the rescan's status, which follows at once.
    function allowValue(value) {
      if (!value) return;
      const text = String(value);
      allowlist.push(text);
      app.clearSelection();
      const same = text.toLowerCase();
      app.deleteRegions(doc.regions()
        .filter((r) => typeof r.value === 'string' && r.value.toLowerCase() === same)
        .map((r) => r.id));
      const confirmation = t('Allowlisted {value} for this session.', { value: mask(text) });
      setStatus(confirmation);
      runPipeline(confirmation);
    }

    return {
      setProcessing,
      loadProfiles,
      profileText,
      chooseProfile,
      loadScrubPresets,
      addScrubStrip,
      loadImageFromInfoCall,
      openPath,
      paste,
      capture,
      openDialog,
      openDropped,
      listenToShell,
      runPipeline,
      allowValue,
      scan: {
        loading: () => loading,
        processing: () => processing,
        // The last intake or scan failed: an export asks first.
        failed: () => scanFailed,
        profileId: () => profileId,
      },
    };
  }

  page.intake = { intakeFailureStatus, scanStatus, createIntake };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));

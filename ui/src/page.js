// The page: its parts put together over one document, reaching the program
// only through `env.bridge` and the screen only through `env.view`, so the
// whole page also runs in Node for the tests.
(function (page) {
  'use strict';

  const { randomUuid } = page.bridge;

  // Each part adds its commands to the page and one read interface named
  // after it (page.history, page.scan, ...). Parts call each other through
  // the page, so their order here does not matter.
  const PARTS = [
    page.preferences.createPreferences,
    page.editing.createEditing,
    page.input.createInput,
    page.zoom.createZoom,
    page.intake.createIntake,
    page.export.createExport,
  ];

  function createApp(env) {
    const bridge = env.bridge;
    const view = env.view;
    const ctx = {
      env,
      bridge,
      view,
      store: env.store || (() => null),
      now: env.now || (() => Date.now()),
      reducedMotion: env.reducedMotion || (() => false),
      raf: env.raf || ((cb) => setTimeout(() => cb(ctx.now()), 16)),
      later: env.setTimeout || ((cb, ms) => setTimeout(cb, ms)),
      uuid: env.uuid || (() => randomUuid(globalThis.crypto)),
      invoke: (name, args) => bridge.invoke(name, args === undefined ? {} : args),
      doc: page.document.createDocument(),
      history: page.history.createHistory(),
      motion: page.motion.createMotion(),
    };
    ctx.status = page.status.createStatus(view, ctx.later);
    ctx.setStatus = ctx.status.set;
    const app = {
      document: ctx.doc,
      history: ctx.history,
      motion: ctx.motion,
      setStatus: ctx.setStatus,
    };
    for (const create of PARTS) Object.assign(app, create(app, ctx));

    app.start = async function start() {
      await app.restorePreferences();
      let pending = null;
      try {
        pending = await ctx.invoke('take_pending_open', {});
      } catch (e) {
        pending = null;
      }
      if (typeof pending === 'string' && pending !== '') {
        await app.openPath(pending);
        return;
      }
      let ready = false;
      try {
        ready = (await ctx.invoke('ocr_ready', {})) === true;
      } catch (e) {
        ready = false;
      }
      if (!ready) ctx.setStatus(app.t('OCR models missing — Detect will not work.'));
    };
    return app;
  }

  page.app = { createApp };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));

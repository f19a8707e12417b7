// Preferences and translations: the page language and its dictionary, the
// theme, the appearance menu and which side panels are shown. Choices are
// kept in the page's storage.
(function (page) {
  'use strict';

  const { errorText } = page.text;

  const THEMES = ['midnight', 'daylight', 'hacker'];
  const LANGUAGES = [
    ['system', null],
    ['en', 'English'],
    ['de-DE', 'Deutsch'],
    ['es-MX', 'Español (México)'],
    ['fr-FR', 'Français'],
    ['it', 'Italiano'],
    ['nl-NL', 'Nederlands'],
    ['pt-BR', 'Português (Brasil)'],
    ['ja', '日本語'],
    ['ko', '한국어'],
    ['zh-Hant', '繁體中文'],
  ];
  const SHIPPED = LANGUAGES.slice(1).map((entry) => entry[0]);
  const STORE_LANGUAGE = 'murkline.appLanguage';
  const STORE_THEME = 'murkline.theme';
  const STORE_PANEL = 'murkline.panel.';
  const PANELS = ['regions', 'inspector'];
  const SNIP_ERROR = 'Could not open the screen snip tool';
  const SNIP_HINT = 'Could not open the screen snip tool. Capture with your desktop\'s screenshot tool, then paste into Murkline with Ctrl+V.';

  // Looks a key up in a dictionary and fills its placeholders in one pass, so
  // a value that itself contains "{name}" is never expanded again.
  function translate(dictionary, key, values) {
    let text = key;
    if (dictionary && Object.prototype.hasOwnProperty.call(dictionary, key) &&
        typeof dictionary[key] === 'string') {
      text = dictionary[key];
    }
    if (!values) return text;
    return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name) =>
      (Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole));
  }

  // Keeps the string entries of a parsed dictionary; anything else is no
  // dictionary at all.
  function cleanDictionary(parsed) {
    const out = Object.create(null);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return out;
    for (const key of Object.keys(parsed)) {
      if (typeof parsed[key] === 'string') out[key] = parsed[key];
    }
    return out;
  }

  function resolveSystemLanguage(tags) {
    const list = (tags || []).filter((tag) => typeof tag === 'string' && tag !== '');
    if (list.length === 0) list.push('en');
    for (const raw of list) {
      const tag = raw.toLowerCase();
      const exact = SHIPPED.find((code) => code.toLowerCase() === tag);
      if (exact) return exact;
      if (/^zh-(hant|tw|hk|mo)/.test(tag)) return 'zh-Hant';
      if (tag.startsWith('zh')) continue;
      const primary = tag.split('-')[0];
      const near = SHIPPED.find((code) => code.toLowerCase().split('-')[0] === primary);
      if (near) return near;
    }
    return 'en';
  }

  function languageCode(choice, systemTags) {
    if (choice === 'system') return resolveSystemLanguage(systemTags);
    return SHIPPED.includes(choice) ? choice : 'en';
  }

  function storedTheme(value) {
    return THEMES.includes(value) ? value : 'midnight';
  }

  // The program's error texts are shown through the dictionary; the capture
  // tool's failure becomes its translated hint.
  function tError(message, t) {
    const text = errorText(message);
    if (text.includes(SNIP_ERROR)) return t(SNIP_HINT);
    return t(text);
  }

  // The page's part: `app` is the page being assembled, `ctx` what the
  // parts share (see page.js).
  function createPreferences(app, ctx) {
    const { env, view, store, invoke } = ctx;
    let dictionary = Object.create(null);
    let languageLoads = 0;
    let theme = 'midnight';
    let languageChoice = 'system';
    let language = 'en';
    let menuOpen = false;
    const panels = { regions: true, inspector: true };

    function t(key, values) {
      return translate(dictionary, key, values);
    }

    async function loadDictionary(code) {
      if (code === 'en' || !env.fetchJson) return Object.create(null);
      try {
        return cleanDictionary(await env.fetchJson('i18n/' + code + '.json'));
      } catch (e) {
        return Object.create(null);
      }
    }

    async function loadLanguage(choice) {
      const load = ++languageLoads;
      const systemTags = env.systemLanguages ? env.systemLanguages() : [];
      const code = languageCode(choice, systemTags);
      const loaded = await loadDictionary(code);
      if (load !== languageLoads) return; // a newer choice won
      dictionary = loaded;
      languageChoice = LANGUAGES.some((entry) => entry[0] === choice) ? choice : 'en';
      language = code;
      view.applyTexts();
      invoke('set_tray_labels', {
        labels: {
          capture: t('Capture region'),
          paste: t('Paste from clipboard'),
          open: t('Open image…'),
          show: t('Show Murkline'),
          quit: t('Quit Murkline'),
        },
      }).catch(() => {});
      app.loadProfiles();
      if (ctx.doc.hasImage()) app.loadScrubPresets();
      app.renderPanels();
      if (!ctx.doc.hasImage()) ctx.setStatus(t('Paste a screenshot to begin  (Ctrl+V)'));
    }

    function chooseLanguage(choice) {
      store(STORE_LANGUAGE, choice);
      return loadLanguage(choice);
    }

    function applyTheme(chosen) {
      theme = storedTheme(chosen);
      view.applyTheme(theme);
      view.requestFrame();
    }

    function chooseTheme(chosen) {
      store(STORE_THEME, storedTheme(chosen));
      applyTheme(chosen);
      closeMenu();
    }

    function toggleMenu() {
      menuOpen = !menuOpen;
      view.showMenu(menuOpen);
    }

    function closeMenu() {
      if (!menuOpen) return;
      menuOpen = false;
      view.showMenu(false);
    }

    function restorePanels() {
      for (const id of PANELS) {
        panels[id] = store(STORE_PANEL + id) !== 'hidden';
        view.setPanel(id, panels[id]);
      }
    }

    function togglePanel(id) {
      panels[id] = !panels[id];
      view.setPanel(id, panels[id]);
      store(STORE_PANEL + id, panels[id] ? 'shown' : 'hidden');
      if (ctx.doc.hasImage()) app.fitCanvas();
    }

    // Applies the stored theme and panels, then loads the stored language.
    function restorePreferences() {
      restorePanels();
      applyTheme(store(STORE_THEME));
      return loadLanguage(store(STORE_LANGUAGE) || 'system');
    }

    return {
      t,
      tError: (message) => tError(message, t),
      loadLanguage,
      chooseLanguage,
      applyTheme,
      chooseTheme,
      toggleMenu,
      closeMenu,
      restorePanels,
      togglePanel,
      restorePreferences,
      preferences: {
        theme: () => theme,
        language: () => language,
        languageChoice: () => languageChoice,
        panelShown: (id) => !!panels[id],
        menuOpen: () => menuOpen,
      },
    };
  }

  page.preferences = {
    THEMES, LANGUAGES, SHIPPED, SNIP_HINT, translate, cleanDictionary, resolveSystemLanguage, languageCode,
    storedTheme, tError, createPreferences,
  };
})(globalThis.murklinePage || (globalThis.murklinePage = {}));

'use strict';
// The benchmark's screens: everyday windows full of planted fake values.
// Text colours are never pure black or grey, so a black bar changes every
// ink pixel it covers.

const { esc, ln, Piece, Scene } = require('./markup');
const { ALNUM } = require('./values');

const MONO = "'DejaVu Sans Mono'";
const LMONO = "'Liberation Mono'";
const SANS = "'Noto Sans'";
const LSANS = "'Liberation Sans'";
const DSANS = "'DejaVu Sans'";

function page(width, height, css, body) {
  return `<!doctype html><html><head><meta charset="utf-8"><style>
* { margin: 0; padding: 0; box-sizing: border-box; }
html, body { width: ${width}px; height: ${height}px; overflow: hidden; }
.ln { white-space: pre; }
table { border-collapse: collapse; }
${css}
</style></head><body>${body}</body></html>`;
}

const DARK = { bg: '#1e1f24', panel: '#26282e', text: '#d4d8e0', dim: '#8a93a3', accent: '#6cb6ff', line: '#3a3d45' };
const LIGHT = { bg: '#fbfbfd', panel: '#f0f2f5', text: '#232a33', dim: '#5d6875', accent: '#1a5fb4', line: '#d3d8de' };

// An editor window: tab strip of file names, a line-number gutter and code
// lines (arrays of parts), in the given font and theme.
function editor(s, { width, height, theme, font, size, tabs, active, lines, firstLine = 1, title = '' }) {
  const c = theme;
  const lh = Math.round(size * 1.45);
  const css = `
body { background: ${c.bg}; color: ${c.text}; font: ${size}px ${font}; }
.title { height: ${lh + 10}px; padding: 5px 14px; background: ${c.panel}; color: ${c.dim}; font: ${size}px ${SANS}; }
.tabs { display: flex; background: ${c.panel}; border-bottom: 1px solid ${c.line}; }
.tab { padding: 6px 16px; color: ${c.dim}; border-right: 1px solid ${c.line}; font: ${size}px ${SANS}; }
.tab.on { background: ${c.bg}; color: ${c.text}; }
.body { display: flex; padding-top: 6px; }
.gutter { width: ${Math.round(size * 3.6)}px; text-align: right; padding-right: 12px; color: ${c.dim}; }
.gutter .ln, .code .ln { height: ${lh}px; line-height: ${lh}px; }
.code { padding-left: 10px; }
.k { color: ${c === DARK ? '#ff9e64' : '#a0522d'}; }
.c { color: ${c.dim}; }`;
  const tabHtml = tabs.map((t, i) => ln([t], { cls: `tab${i === active ? ' on' : ''}` })).join('');
  const gutter = lines.map((_, i) => ln([String(firstLine + i)])).join('');
  const code = lines.map((parts) => (parts.length ? ln(parts) : '<div class="blank" style="height:' + lh + 'px"></div>')).join('');
  const body = `${title ? ln([title], { cls: 'title' }) : ''}<div class="tabs">${tabHtml}</div>
<div class="body"><div class="gutter">${gutter}</div><div class="code">${code}</div></div>`;
  return page(width, height, css, body);
}

// A highlighted key, the separator and the value.
function kv(key, value, { sep = ': ', cls = 'k' } = {}) {
  return [new Piece(`<span class="${cls}">${esc(key)}</span>`, key), sep, value];
}

// ---------------------------------------------------------------------------

function spreadsheet(seed) {
  const s = new Scene(seed);
  const rows = [];
  for (let i = 0; i < 24; i += 1) {
    const p = s.v.person();
    rows.push([String(i + 2), p.name, s.val('email', s.v.email(p)), s.val('phoneE164', s.v.phoneE164()),
      s.val('iban', s.v.iban()), s.val('creditCard', s.v.creditCard(s.g.pick(['', ' ']))),
      s.val('uuid', s.v.uuid()), s.g.pick(['Berlin', 'Leeds', 'Lyon', 'Oslo', 'Porto', 'Turku']),
      `${s.g.int(1, 28)}.${s.g.int(1, 12)}.2026`, String(s.g.int(120, 9800)) + '.00']);
  }
  const head = ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'];
  const titles = ['Customer', 'E-mail', 'Phone', 'IBAN', 'Card', 'Customer ID', 'City', 'Since', 'Balance'];
  const css = `
body { background: #ffffff; color: #1f2a1f; font: 12px ${LSANS}; }
.bar { height: 30px; background: #217346; color: #f2fff6; padding: 7px 12px; font: 13px ${LSANS}; }
.fx { height: 26px; border-bottom: 1px solid #c8ccd0; padding: 5px 8px; color: #2b3a2b; }
td, th { border: 1px solid #d4d8dc; padding: 2px 3px; height: 20px; text-align: left; }
th { background: #eef1f3; color: #40524a; font-weight: normal; text-align: center; }
td.rn { background: #eef1f3; color: #40524a; text-align: center; }
.sheets { position: absolute; bottom: 0; left: 0; right: 0; height: 28px; background: #eef1f3; display: flex; }
.sheet { padding: 6px 18px; color: #40524a; border-right: 1px solid #c8ccd0; }`;
  const headRow = `<tr><th></th>${head.map((h) => `<th>${ln([h], { tag: 'span' })}</th>`).join('')}</tr>`;
  const titleRow = `<tr><td class="rn">${ln(['1'], { tag: 'span' })}</td>${titles.map((t) => `<td>${ln([t], { tag: 'span' })}</td>`).join('')}</tr>`;
  const body = rows.map((r) => `<tr><td class="rn">${ln([r[0]], { tag: 'span' })}</td>${r.slice(1).map((c) => `<td>${ln([c], { tag: 'span' })}</td>`).join('')}</tr>`).join('');
  const html = `${ln(['customers-2026-q3.xlsx - Spreadsheet'], { cls: 'bar' })}
${ln(['fx  =VLOOKUP(C2;Accounts!A:F;5;FALSE)'], { cls: 'fx' })}
<table>${headRow}${titleRow}${body}</table>
<div class="sheets">${['Customers', 'Accounts', 'Pivot'].map((n) => ln([n], { cls: 'sheet' })).join('')}</div>`;
  return { name: '01-spreadsheet', width: 1920, height: 1080, html: page(1920, 1080, css, html) };
}

function dashboard(seed) {
  const s = new Scene(seed);
  const c = DARK;
  const css = `
body { background: #15171c; color: ${c.text}; font: 14px ${SANS}; display: flex; }
.side { width: 240px; background: #1b1e24; height: 1440px; padding: 20px 0; }
.side .ln { padding: 10px 24px; color: ${c.dim}; }
.side .on { color: #e8ecf2; background: #262a33; }
.main { flex: 1; padding: 28px 36px; }
.h1 { font-size: 24px; color: #eef1f6; margin-bottom: 20px; }
.cards { display: flex; gap: 20px; margin-bottom: 26px; }
.card { background: ${c.panel}; padding: 16px 20px; width: 260px; border-radius: 6px; }
.card .big { font-size: 28px; color: #eef1f6; }
td, th { padding: 9px 10px; border-bottom: 1px solid #2f333b; text-align: left; }
th { color: ${c.dim}; font-weight: 600; }
.st { color: #7ee787; }
.st.off { color: #f0883e; }`;
  const nav = ['Overview', 'Users', 'Devices', 'Audit log', 'Billing', 'Settings']
    .map((n, i) => ln([n], { cls: i === 1 ? 'on' : '' })).join('');
  const cards = [['Active users', '1,284'], ['Devices', '3,912'], ['Failed logins (24h)', '37'], ['Release', null]]
    .map(([t, v]) => `<div class="card">${ln([t])}${ln([v === null ? s.look('version', 'v4.18.2') : v], { cls: 'big' })}</div>`).join('');
  const cols = ['ID', 'Name', 'E-mail', 'Phone', 'Last IP', 'MAC', 'Device ID', 'Host', 'Status'];
  const rows = [];
  for (let i = 0; i < 22; i += 1) {
    const p = s.v.person();
    const on = s.g.bool(0.8);
    rows.push([String(1000 + s.g.int(1, 8999)), p.name, s.val('email', s.v.email(p)), s.val('phoneE164', s.v.phoneE164()),
      s.val('ipv4', s.v.ipv4()), s.val('macAddress', s.v.macAddress()), s.val('uuid', s.v.uuid()),
      s.val('hostname', s.v.hostname()), on ? 'active' : 'locked']);
  }
  const table = `<table><tr>${cols.map((h) => `<th>${ln([h], { tag: 'span' })}</th>`).join('')}</tr>${rows.map((r) => `<tr>${r.map((cell, j) => `<td>${ln([cell], { tag: 'span', cls: j === 8 ? (cell === 'active' ? 'st' : 'st off') : '' })}</td>`).join('')}</tr>`).join('')}</table>`;
  const html = `<div class="side">${nav}</div><div class="main">${ln(['Users'], { cls: 'h1' })}<div class="cards">${cards}</div>${table}</div>`;
  return { name: '02-dashboard-users', width: 2560, height: 1440, html: page(2560, 1440, css, html) };
}

function editorYaml(seed) {
  const s = new Scene(seed);
  const v = s.v;
  const k = (key, value, indent = '') => [indent, ...kv(key, value)];
  const lines = [
    ['# values for the production cluster, chart 3.2.1'],
    k('replicaCount', '3'),
    k('image', ''),
    k('repository', 'acme/orders-api', '  '),
    k('tag', s.look('version', 'v2.14.3'), '  '),
    [],
    k('database', ''),
    k('url', s.val('connectionString', v.connectionString()), '  '),
    k('host', s.val('hostname', v.hostname()), '  '),
    k('password', s.val('passwordInContext', v.password()), '  '),
    [],
    k('aws', ''),
    k('access_key_id', s.val('awsAccessKey', v.awsAccessKey()), '  '),
    k('secret_access_key', s.val('awsSecretKey', v.awsSecretKey()), '  '),
    k('region', 'eu-central-1', '  '),
    [],
    k('integrations', ''),
    k('slack_token', s.val('slackToken', v.slackToken()), '  '),
    k('github_token', s.val('githubToken', v.githubToken()), '  '),
    k('stripe_key', s.val('stripeKey', v.stripeKey()), '  '),
    k('maps_key', s.val('googleAPIKey', v.googleAPIKey()), '  '),
    k('openai_key', s.val('apiKey', v.apiKey()), '  '),
    [],
    k('ingress', ''),
    k('host', s.val('hostname', v.hostname()), '  '),
    k('docs', s.look('host', 'https://example.com/orders'), '  '),
    k('allowFrom', s.val('ipv4', v.ipv4Public()), '  '),
    k('healthcheck', ['http://', s.look('ipv4', '127.0.0.1'), ':8080/healthz'], '  '),
    [],
    k('admins', ''),
    ['  - ', s.val('email', v.email())],
    ['  - ', s.val('email', v.email())],
    k('oncall', s.val('phoneE164', v.phoneE164()), '  '),
  ];
  const html = editor(s, {
    width: 1920, height: 1080, theme: DARK, font: MONO, size: 14,
    title: 'values.yaml - orders-api - Code',
    tabs: ['production.yaml', 'values.yaml', 'Makefile', 'README.md', 'deploy.sh'], active: 1, lines,
  });
  return { name: '03-editor-yaml', width: 1920, height: 1080, html };
}

function terminalIp(seed) {
  const s = new Scene(seed);
  const v = s.v;
  const css = `body { background: #101216; color: #cfd6de; font: 13px ${MONO}; padding: 8px 10px; }
.ln { height: 18px; line-height: 18px; } .p { color: #7ee787; }`;
  const out = [];
  const prompt = (cmd) => out.push(ln([`ops@bastion:~$ ${cmd}`]));
  prompt('ip addr');
  out.push(ln(['1: lo: <LOOPBACK,UP,LOWER_UP> mtu 65536 qdisc noqueue state UNKNOWN group default qlen 1000']));
  out.push(ln(['    link/loopback ', s.val('macAddress', '00:00:00:00:00:00'), ' brd ', s.val('macAddress', '00:00:00:00:00:00')]));
  out.push(ln(['    inet ', s.look('ipv4', '127.0.0.1'), '/8 scope host lo']));
  out.push(ln(['       valid_lft forever preferred_lft forever']));
  out.push(ln(['    inet6 ', s.look('ipv6', '::1'), '/128 scope host']));
  out.push(ln(['       valid_lft forever preferred_lft forever']));
  ['eth0', 'eth1', 'wg0', 'docker0'].forEach((dev, i) => {
    out.push(ln([`${i + 2}: ${dev}: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500 qdisc mq state UP group default qlen 1000`]));
    out.push(ln(['    link/ether ', s.val('macAddress', v.macAddress(':').toLowerCase()), ' brd ', s.val('macAddress', 'ff:ff:ff:ff:ff:ff')]));
    const ip = i === 0 ? v.ipv4Public() : v.ipv4Private();
    const brd = ip.split('.').slice(0, 3).join('.') + '.255';
    out.push(ln(['    inet ', s.val('ipv4', ip), `/24 brd `, s.val('ipv4', brd), ` scope global ${dev}`]));
    out.push(ln(['       valid_lft forever preferred_lft forever']));
    out.push(ln(['    inet6 ', s.val('ipv6', v.ipv6()), '/64 scope link']));
    out.push(ln(['       valid_lft forever preferred_lft forever']));
  });
  prompt('ip route');
  const gw = v.ipv4Private();
  out.push(ln(['default via ', s.val('ipv4', gw), ' dev eth1 proto static']));
  prompt('ss -tnp | head -4');
  out.push(ln(['State  Recv-Q Send-Q Local Address:Port  Peer Address:Port  Process']));
  for (let i = 0; i < 3; i += 1) {
    out.push(ln(['ESTAB  0      0      ', s.val('ipv4', v.ipv4Private()), ':22   ', s.val('ipv4', v.ipv4Public()), `:${s.g.int(30000, 65000)}  users:(("sshd",pid=${s.g.int(900, 9999)},fd=4))`]));
  }
  prompt('uname -r');
  out.push(ln([s.look('version', '6.1.0-28-amd64')]));
  prompt('');
  const html = page(1280, 800, css, out.join(''));
  return { name: '04-terminal-ip-addr', width: 1280, height: 800, html };
}

function editorPem(seed) {
  const s = new Scene(seed);
  const key = s.v.privateKey('RSA PRIVATE KEY', 25);
  const id = s.newId();
  const lines = [
    ['# deploy key for ', s.val('hostname', s.v.hostname())],
    ...key.map((l) => [s.val('privateKey', l, id)]),
    [],
  ];
  const html = editor(s, {
    width: 1440, height: 900, theme: LIGHT, font: LMONO, size: 13,
    title: 'id_rsa - deploy - Editor',
    tabs: ['id_rsa', 'id_rsa.pub', 'known_hosts', 'config'], active: 0, lines,
  });
  return { name: '05-editor-pem-key', width: 1440, height: 900, html };
}

function envSmall(seed) {
  const s = new Scene(seed);
  const v = s.v;
  const e = (key, value) => kv(key, value, { sep: '=' });
  const lines = [
    ['# .env.production - do not commit'],
    e('APP_NAME', 'orders'),
    e('APP_VERSION', s.look('version', '2.14.3')),
    e('APP_URL', s.look('host', 'https://example.com')),
    e('LISTEN_ADDR', [s.look('ipv4', '127.0.0.1'), ':8080']),
    e('DATABASE_URL', s.val('connectionString', v.connectionString())),
    e('REDIS_URL', s.val('connectionString', v.connectionString())),
    e('DB_PASSWORD', s.val('passwordInContext', v.password())),
    e('SMTP_HOST', s.val('hostname', v.hostname())),
    e('SMTP_USER', s.val('email', v.email())),
    e('SMTP_PASS', s.val('passwordInContext', v.password())),
    e('AWS_ACCESS_KEY_ID', s.val('awsAccessKey', v.awsAccessKey())),
    e('AWS_SECRET_ACCESS_KEY', s.val('awsSecretKey', v.awsSecretKey())),
    e('STRIPE_SECRET_KEY', s.val('stripeKey', v.stripeKey())),
    e('OPENAI_API_KEY', s.val('apiKey', v.apiKey())),
    e('GOOGLE_MAPS_KEY', s.val('googleAPIKey', v.googleAPIKey())),
    e('SLACK_BOT_TOKEN', s.val('slackToken', v.slackToken())),
    e('GITHUB_TOKEN', s.val('githubToken', v.githubToken())),
    e('SENTRY_RELEASE', s.look('version', 'orders@2.14.3')),
    e('TENANT_ID', s.val('uuid', v.uuid())),
    e('PAYOUT_IBAN', s.val('iban', v.iban())),
    e('SUPPORT_PHONE', s.val('phoneE164', v.phoneE164())),
    e('ADMIN_ALLOW', s.val('ipv4', v.ipv4Public())),
    e('ADMIN_ALLOW_V6', s.val('ipv6', v.ipv6())),
    ['# nightly backups go to ', s.val('uncPath', v.uncPath())],
    e('BUILD_DIR', s.look('path', '/Users/Shared/builds')),
    e('LOG_FILE', s.look('file', 'production.log')),
    e('SESSION_SECRET', s.val('hashBlob', v.sha256())),
    e('CALLBACK', ['https://example.com/cb?token=', s.val('sensitiveURLParam', v.urlSecret())]),
    e('JWT_SAMPLE', s.val('jwt', v.jwt())),
    e('KIOSK_MAC', s.val('macAddress', v.macAddress())),
    e('WEBHOOK_AUTH', ['Bearer ', s.val('authHeader', s.g.chars(ALNUM, 32))]),
    e('RUNNER_SID', s.val('windowsSID', v.windowsSID())),
  ];
  const html = editor(s, {
    width: 1280, height: 800, theme: LIGHT, font: MONO, size: 11,
    title: '.env.production - orders - Editor',
    tabs: ['.env.production', '.env.example', 'docker-compose.yml'], active: 0, lines,
  });
  return { name: '06-env-file-small', width: 1280, height: 800, html };
}

function logViewer(seed) {
  const s = new Scene(seed);
  const v = s.v;
  const css = `body { background: #0f1115; color: #c9d1d9; font: 12px ${LMONO}; }
.top { height: 34px; background: #1a1d23; padding: 9px 14px; color: #9aa4b2; font: 13px ${SANS}; }
.ln.l { height: 17px; line-height: 17px; padding-left: 12px; }
.i { color: #79c0ff; } .w { color: #e3b341; } .e { color: #ff7b72; }`;
  const out = [ln(['Logs  ·  orders-api  ·  last 15 minutes  ·  ', s.look('version', 'release 5.2.0-rc1')], { cls: 'top' })];
  const levels = ['INFO', 'INFO', 'INFO', 'WARN', 'ERROR', 'DEBUG'];
  let t = 10 * 3600 + 12 * 60;
  for (let i = 0; i < 56; i += 1) {
    t += s.g.int(0, 9);
    const ts = `2026-12-16T${String(Math.floor(t / 3600)).padStart(2, '0')}:${String(Math.floor(t / 60) % 60).padStart(2, '0')}:${String(t % 60).padStart(2, '0')}.${String(s.g.int(0, 999)).padStart(3, '0')}Z`;
    const lvl = s.g.pick(levels);
    const head = [ts, ' ', lvl.padEnd(5), ' '];
    let rest;
    switch (i % 11) {
      case 0: rest = ['request_id=', s.val('uuid', v.uuid()), ' client=', s.val('ipv4', v.ipv4Public()), ' GET /api/v2/orders 200 14ms']; break;
      case 1: rest = ['login ok user=', s.val('email', v.email()), ' from ', s.val('ipv4', v.ipv4Public())]; break;
      case 2: rest = ['GET /api/v1/reset?token=', s.val('sensitiveURLParam', v.urlSecret()), '&lang=en 302']; break;
      case 3: rest = ['upstream ', s.val('hostname', v.hostname()), ' timed out after 3000ms']; break;
      case 4: rest = ['headers: Authorization: Bearer ', s.val('authHeader', s.g.chars(ALNUM, 40))]; break;
      case 5: rest = ['worker started version ', s.look('version', '10.4.2.1'), ' pid=', String(s.g.int(1000, 60000))]; break;
      case 6: rest = ['session jwt ', s.val('jwt', v.jwt())]; break;
      case 7: rest = ['peer ', s.val('ipv6', v.ipv6()), ' closed connection']; break;
      case 8: rest = ['health probe from ', s.look('ipv4', '127.0.0.1'), ' ok; docs at ', s.look('host', 'https://example.com/status')]; break;
      case 9: rest = ['payment failed card=', s.val('creditCard', v.creditCard('')), ' customer=', s.val('uuid', v.uuid())]; break;
      default: rest = ['cache miss key=orders:', String(s.g.int(10000, 99999)), ' ttl=300 node=', s.val('hostname', v.hostname())]; break;
    }
    out.push(ln([...head, ...rest], { cls: `l ${lvl === 'ERROR' ? 'e' : lvl === 'WARN' ? 'w' : 'i'}` }));
  }
  return { name: '07-log-viewer', width: 1920, height: 1080, html: page(1920, 1080, css, out.join('')) };
}

function mail(seed) {
  const s = new Scene(seed);
  const v = s.v;
  const css = `body { background: #f6f7f9; color: #232a33; font: 15px ${SANS}; display: flex; }
.folders { width: 220px; background: #eceef2; height: 1050px; padding: 18px 0; }
.folders .ln { padding: 8px 22px; color: #4a5563; }
.list { width: 460px; border-right: 1px solid #d3d8de; height: 1050px; background: #ffffff; }
.item { padding: 12px 18px; border-bottom: 1px solid #e4e7eb; }
.item .from { font-weight: 600; } .item .sub { color: #4a5563; font-size: 14px; }
.read { flex: 1; padding: 26px 34px; background: #ffffff; }
.subject { font-size: 22px; margin-bottom: 14px; }
.meta { color: #4a5563; margin: 2px 0; }
.text { margin: 6px 0; line-height: 24px; }
.sig { color: #4a5563; font-size: 14px; }`;
  const folders = ['Inbox (12)', 'Starred', 'Sent', 'Drafts', 'Finance', 'Archive'].map((f) => ln([f])).join('');
  const items = [];
  for (let i = 0; i < 9; i += 1) {
    const p = v.person();
    items.push(`<div class="item">${ln([p.name], { cls: 'from' })}${ln([s.val('email', v.email(p))], { cls: 'sub' })}${ln([s.g.pick(['Invoice 2026-118', 'Re: VPN access', 'Payroll Q3', 'New laptop', 'Contract draft', 'Incident follow-up'])], { cls: 'sub' })}</div>`);
  }
  const from = v.person();
  const read = [
    ln(['Payment details for invoice 2026-118'], { cls: 'subject' }),
    ln(['From: ', from.name, ' <', s.val('email', v.email(from)), '>'], { cls: 'meta' }),
    ln(['To: ', s.val('email', v.email()), ', ', s.val('email', v.email())], { cls: 'meta' }),
    ln(['Cc: ', s.val('email', v.email())], { cls: 'meta' }),
    ln(['Hi all,'], { cls: 'text' }),
    ln(['please wire the outstanding amount to IBAN ', s.val('iban', v.iban('DE')), ' by Friday.'], { cls: 'text' }),
    ln(['Alternatively use the card on file, ', s.val('creditCard', v.creditCard(' ')), ', once more.'], { cls: 'text' }),
    ln(['The signed PDF is on the share: ', s.val('uncPath', v.uncPath())], { cls: 'text' }),
    ln(['Second account for the UK entity: ', s.val('iban', v.iban('GB'))], { cls: 'text' }),
    ln(['Questions? Call me on ', s.val('phoneE164', v.phoneE164()), ' or ', s.val('phoneE164', v.phoneE164()), '.'], { cls: 'text' }),
    ln(['The attachment invoice-2026-118.pdf is also in ', s.look('path', '/Users/Shared/Invoices'), '.'], { cls: 'text' }),
    ln(['Template and terms: ', s.look('host', 'https://example.com/terms'), ' (version ', s.look('version', '3.1.4'), ').'], { cls: 'text' }),
    ln(['Best regards,'], { cls: 'text' }),
    ln([from.name, ' | Accounts Payable'], { cls: 'sig' }),
    ln(['Mobile ', s.val('phoneE164', v.phoneE164()), ' | ', s.val('hostname', v.hostname())], { cls: 'sig' }),
  ].join('');
  const html = `<div class="folders">${folders}</div><div class="list">${items.join('')}</div><div class="read">${read}</div>`;
  return { name: '08-mail', width: 1680, height: 1050, html: page(1680, 1050, css, html) };
}

function chat(seed) {
  const s = new Scene(seed);
  const v = s.v;
  const css = `body { background: #1a1b20; color: #dcdfe4; font: 16px ${DSANS}; display: flex; }
.chan { width: 250px; background: #15161a; height: 900px; padding: 16px 0; }
.chan .ln { padding: 7px 20px; color: #8d95a3; }
.chan .on { color: #f2f3f5; background: #2a2c33; }
.msgs { flex: 1; padding: 18px 26px; }
.msg { margin-bottom: 14px; }
.who { color: #8ab4f8; font-weight: bold; font-size: 15px; }
.when { color: #7d8590; font-size: 13px; }
.bubble .ln { line-height: 24px; }
.code { background: #24262d; color: #e6c07b; font: 14px ${MONO}; padding: 6px 10px; border-radius: 4px; display: inline-block; }`;
  const chans = ['# general', '# ops', '# incidents', '# deploys', 'Tara Brennan', 'Jonas Keller'].map((c, i) => ln([c], { cls: i === 1 ? 'on' : '' })).join('');
  const m = (who, when, lines) => `<div class="msg"><div>${ln([who], { cls: 'who', tag: 'span' })}  ${ln([when], { cls: 'when', tag: 'span' })}</div><div class="bubble">${lines.join('')}</div></div>`;
  const p = () => v.person().name;
  const msgs = [
    m(p(), '09:41', [ln(['staging db is back, creds unchanged: password: ', s.val('passwordInContext', v.password())])]),
    m(p(), '09:43', [ln(['ssh into ', s.val('hostname', v.hostname()), ' and check ', s.look('path', '/Users/Shared/deploy.log')])]),
    m(p(), '09:44', [ln(['my checkout is at /Users/', s.val('macHomePath', v.userName()), '/src/orders, build ', s.look('version', 'v2.14.3'), ' fails'])]),
    m(p(), '09:47', [`<div class="code">${ln(['mysql -u admin -p', s.val('passwordInContext', v.password()), ' -h ', s.val('ipv4', v.ipv4Private())])}</div>`]),
    m(p(), '09:52', [ln(['bot token for the alert hook: ', s.val('slackToken', v.slackToken())])]),
    m(p(), '09:55', [ln(['failing order id ', s.val('uuid', v.uuid()), ' for customer ', s.val('email', v.email())])]),
    m(p(), '10:02', [ln(['test token (expires tonight):']), `<div class="code">${ln([s.val('jwt', v.jwt())])}</div>`]),
    m(p(), '10:05', [ln(['the report is on ', s.val('uncPath', v.uncPath())]), ln(['ping me on ', s.val('phoneE164', v.phoneE164()), ' if it breaks again'])]),
    m(p(), '10:09', [ln(['local run works against ', s.look('ipv4', '127.0.0.1'), ' and ', s.look('ipv6', '::1'), ', see ', s.look('host', 'example.com')])]),
  ].join('');
  return { name: '09-chat', width: 1600, height: 900, html: page(1600, 900, css, `<div class="chan">${chans}</div><div class="msgs">${msgs}</div>`) };
}

function powershell(seed) {
  const s = new Scene(seed);
  const v = s.v;
  const user = v.userName().replace('.', '');
  const css = `body { background: #012456; color: #eeedf0; font: 16px ${LMONO}; padding: 6px 10px; }
.ln { height: 20px; line-height: 20px; } .y { color: #f9f1a5; }`;
  const out = [];
  const prompt = (cmd) => out.push(ln([`PS C:\\Users\\`, s.val('windowsProfilePath', user), `\\Documents> ${cmd}`], { cls: 'y' }));
  prompt('whoami /user');
  out.push(ln(['']));
  out.push(ln(['USER INFORMATION']));
  out.push(ln(['----------------']));
  out.push(ln(['User Name        SID']));
  out.push(ln([`corp\\${user}   `, s.val('windowsSID', v.windowsSID())]));
  out.push(ln(['']));
  prompt('ipconfig');
  out.push(ln(['Ethernet adapter Ethernet0:']));
  out.push(ln(['   Connection-specific DNS Suffix  . : ', s.val('hostname', 'corp.local')]));
  out.push(ln(['   Physical Address. . . . . . . . . : ', s.val('macAddress', v.macAddress('-').toUpperCase())]));
  out.push(ln(['   Link-local IPv6 Address . . . . . : ', s.val('ipv6', v.ipv6LinkLocal()), '%12']));
  out.push(ln(['   IPv4 Address. . . . . . . . . . . : ', s.val('ipv4', v.ipv4Private())]));
  out.push(ln(['   Default Gateway . . . . . . . . . : ', s.val('ipv4', v.ipv4Private())]));
  out.push(ln(['']));
  prompt('net use');
  out.push(ln(['Status       Local     Remote']));
  out.push(ln(['OK           Z:        ', s.val('uncPath', v.uncPath())]));
  out.push(ln(['OK           Y:        ', s.val('uncPath', v.uncPath())]));
  out.push(ln(['']));
  prompt('Get-Content .\\dump.txt');
  for (let i = 0; i < 4; i += 1) out.push(ln([s.val('hashBlob', v.hashDump())]));
  out.push(ln(['ntlm: ', s.val('hashBlob', v.sha1())]));
  out.push(ln(['']));
  prompt('Get-ChildItem C:\\Users\\Public\\Desktop');
  out.push(ln(['    Directory: ', s.look('path', 'C:\\Users\\Public\\Desktop')]));
  out.push(ln(['Mode   LastWriteTime        Length Name']));
  out.push(ln(['-a---  16.12.2026  09:12    4096 ', s.look('file', 'report.pdf')]));
  out.push(ln(['-a---  16.12.2026  09:14    1820 ', s.look('file', 'setup-2.4.1.exe')]));
  prompt('');
  return { name: '10-powershell', width: 1920, height: 1080, html: page(1920, 1080, css, out.join('')) };
}

function httpInspector(seed) {
  const s = new Scene(seed);
  const v = s.v;
  const css = `body { background: #ffffff; color: #27303b; font: 13px ${DSANS}; }
.tb { height: 30px; background: #f1f3f4; border-bottom: 1px solid #d0d4d9; padding: 7px 12px; color: #3c4650; }
.wrap { display: flex; }
.reqs { width: 1100px; border-right: 1px solid #d0d4d9; }
.reqs td, .reqs th { padding: 4px 8px; border-bottom: 1px solid #eceff1; text-align: left; }
.reqs th { background: #f7f8f9; font-weight: normal; color: #4b5561; }
.det { flex: 1; padding: 10px 16px; }
.sec { font-weight: bold; margin: 12px 0 4px; color: #1d2630; }
.h .ln { font: 13px ${MONO}; line-height: 20px; }
.hk { color: #a0178a; }`;
  const reqs = [];
  for (let i = 0; i < 30; i += 1) {
    const host = v.hostname();
    const url = i % 3 === 0
      ? ['https://', s.val('hostname', host), '/v2/charges?key=', s.val('sensitiveURLParam', v.urlSecret()), '&limit=20']
      : i % 3 === 1 ? ['https://', s.val('hostname', host), '/v1/users/', s.val('uuid', v.uuid())]
        : [s.look('host', 'https://example.com'), '/assets/app.js'];
    reqs.push([String(200 + (i % 4 === 3 ? 101 : 0)), s.g.pick(['GET', 'POST', 'PUT']), url, `${s.g.int(1, 90)} kB`, `${s.g.int(8, 900)} ms`]);
  }
  const reqTable = `<table><tr>${['Status', 'Method', 'URL', 'Size', 'Time'].map((h) => `<th>${ln([h], { tag: 'span' })}</th>`).join('')}</tr>${reqs.map((r) => `<tr>${r.map((c) => `<td>${ln([c], { tag: 'span' })}</td>`).join('')}</tr>`).join('')}</table>`;
  const h = (key, value) => ln([new Piece(`<span class="hk">${esc(key)}</span>`, key), ': ', value]);
  const p = v.person();
  const det = `<div class="det">${ln(['Headers'], { cls: 'sec' })}<div class="h">
${h('Request URL', ['https://', s.val('hostname', v.hostname()), '/v1/session?auth=', s.val('sensitiveURLParam', v.urlSecret())])}
${h('Remote Address', [s.val('ipv4', v.ipv4Public()), ':443'])}
${h('Authorization', ['Basic ', s.val('authHeader', v.basicCredential())])}
${h('X-Api-Key', s.val('apiKey', v.apiKey()))}
${h('X-Amz-Key', s.val('awsAccessKey', v.awsAccessKey()))}
${h('X-Forwarded-For', s.val('ipv6', v.ipv6()))}
${h('User-Agent', s.look('version', 'orders-cli/2.14.3'))}
${h('Referer', s.look('host', 'https://example.com/checkout'))}
</div>${ln(['Response'], { cls: 'sec' })}<div class="h">
${ln(['{'])}
${ln(['  "id": "', s.val('uuid', v.uuid()), '",'])}
${ln(['  "name": "', p.name, '",'])}
${ln(['  "email": "', s.val('email', v.email(p)), '",'])}
${ln(['  "phone": "', s.val('phoneE164', v.phoneE164()), '",'])}
${ln(['  "iban": "', s.val('iban', v.iban()), '",'])}
${ln(['  "card": "', s.val('creditCard', v.creditCard('-')), '",'])}
${ln(['  "last_ip": "', s.val('ipv4', v.ipv4Public()), '",'])}
${ln(['  "device": "', s.val('macAddress', v.macAddress()), '",'])}
${ln(['  "token": "', s.val('jwt', v.jwt()), '",'])}
${ln(['  "webhook": "', s.val('stripeKey', v.stripeKey()), '",'])}
${ln(['  "client": "', s.look('version', '1.2.3.4-rc1'), '"'])}
${ln(['}'])}
</div></div>`;
  const html = `${ln(['Elements   Console   Sources   Network   Application'], { cls: 'tb' })}<div class="wrap"><div class="reqs">${reqTable}</div>${det}</div>`;
  return { name: '11-http-inspector', width: 2560, height: 1440, html: page(2560, 1440, css, html) };
}

function monitoring4k(seed) {
  const s = new Scene(seed);
  const v = s.v;
  const css = `body { background: #111318; color: #d7dce4; font: 18px ${SANS}; padding: 24px; }
.grid { display: flex; gap: 24px; }
.panel { background: #1a1d24; border-radius: 8px; padding: 16px 20px; }
.pt { font-size: 22px; color: #f0f3f7; margin-bottom: 10px; }
td, th { padding: 6px 12px; border-bottom: 1px solid #2b2f38; text-align: left; }
th { color: #8b95a5; font-weight: 600; }
.term { font: 17px ${MONO}; color: #c5d0dc; }
.term .ln { line-height: 26px; }
.al .ln { line-height: 30px; }`;
  const inv = [];
  for (let i = 0; i < 28; i += 1) {
    inv.push([s.val('hostname', v.hostname()), s.val('ipv4', v.ipv4()), s.val('ipv6', v.ipv6()), s.val('macAddress', v.macAddress()),
      s.val('uuid', v.uuid()), s.g.pick(['ok', 'ok', 'degraded', 'down']), s.look('version', `v${s.g.int(1, 9)}.${s.g.int(0, 30)}.${s.g.int(0, 9)}`)]);
  }
  const invTable = `<table><tr>${['Host', 'IPv4', 'IPv6', 'MAC', 'Node ID', 'State', 'Agent'].map((h) => `<th>${ln([h], { tag: 'span' })}</th>`).join('')}</tr>${inv.map((r) => `<tr>${r.map((c) => `<td>${ln([c], { tag: 'span' })}</td>`).join('')}</tr>`).join('')}</table>`;
  const alerts = [];
  for (let i = 0; i < 14; i += 1) {
    alerts.push(ln([`${String(s.g.int(0, 23)).padStart(2, '0')}:${String(s.g.int(0, 59)).padStart(2, '0')}  `, s.g.pick(['CPU high', 'Disk 91%', 'Cert expiring', 'Login burst']), ' on ', s.val('hostname', v.hostname()), ' - paged ', s.val('email', v.email())]));
  }
  const term = [
    ln(['$ kubectl get secret orders-db -o yaml | grep url']),
    ln(['  url: ', s.val('connectionString', v.connectionString())]),
    ln(['$ env | grep -i key']),
    ln(['AWS_ACCESS_KEY_ID=', s.val('awsAccessKey', v.awsAccessKey())]),
    ln(['GITHUB_TOKEN=', s.val('githubToken', v.githubToken())]),
    ln(['$ cat /etc/hosts | tail -2']),
    ln([s.look('ipv4', '127.0.0.1'), '   localhost']),
    ln([s.val('ipv4', v.ipv4Private()), '   ', s.val('hostname', v.hostname())]),
    ln(['$ curl -s ', s.look('host', 'https://example.com/health'), ' -H "Authorization: Bearer ', s.val('authHeader', s.g.chars(ALNUM, 36)), '"']),
  ].join('');
  const html = `<div class="grid"><div class="panel">${ln(['Host inventory'], { cls: 'pt' })}${invTable}</div>
<div style="display:flex;flex-direction:column;gap:24px"><div class="panel al">${ln(['Alerts'], { cls: 'pt' })}${alerts.join('')}</div>
<div class="panel term">${ln(['Shell - ops-bastion'], { cls: 'pt' })}${term}</div></div></div>`;
  return { name: '12-monitoring-4k', width: 3840, height: 2160, html: page(3840, 2160, css, html) };
}

function wikiTall(seed) {
  const s = new Scene(seed);
  const v = s.v;
  const css = `body { background: #ffffff; color: #202933; font: 15px ${LSANS}; padding: 40px 360px; }
.h1 { font-size: 30px; margin: 8px 0 18px; }
.h2 { font-size: 21px; margin: 26px 0 10px; color: #1a2a3a; }
.p { line-height: 26px; }
.pre { background: #f3f5f7; border: 1px solid #dde2e7; padding: 10px 14px; margin: 8px 0; font: 14px ${MONO}; }
.pre .ln { line-height: 22px; }
td, th { border: 1px solid #d5dbe1; padding: 5px 10px; text-align: left; }`;
  const b = [];
  const para = (...parts) => b.push(ln(parts, { cls: 'p' }));
  const pre = (lines) => b.push(`<div class="pre">${lines.map((l) => ln(l)).join('')}</div>`);
  b.push(ln(['Runbook: rotating the orders platform credentials'], { cls: 'h1' }));
  para('Owner: ', s.val('email', v.email()), '  ·  on call ', s.val('phoneE164', v.phoneE164()), '  ·  last review 2026-11-30');
  para('This page covers every secret of the orders platform ', s.look('version', 'v5.2.0'), ' and where it lives.');
  for (let section = 0; section < 9; section += 1) {
    b.push(ln([`${section + 1}. ${['Database', 'Cloud keys', 'Payment provider', 'Chat bots', 'Source hosting', 'Windows jump host', 'File shares', 'Network', 'People'][section]}`], { cls: 'h2' }));
    switch (section) {
      case 0:
        para('The primary runs on ', s.val('hostname', v.hostname()), ' (', s.val('ipv4', v.ipv4Private()), '), the replica on ', s.val('hostname', v.hostname()), '.');
        pre([['DATABASE_URL=', s.val('connectionString', v.connectionString())], ['REPLICA_URL=', s.val('connectionString', v.connectionString())], ['password: ', s.val('passwordInContext', v.password())]]);
        para('Never point the tests at production; they expect ', s.look('ipv4', '127.0.0.1'), ' or ', s.look('ipv6', '::1'), '.');
        break;
      case 1:
        pre([['aws_access_key_id = ', s.val('awsAccessKey', v.awsAccessKey())], ['aws_secret_access_key = ', s.val('awsSecretKey', v.awsSecretKey())], ['GOOGLE_API_KEY=', s.val('googleAPIKey', v.googleAPIKey())]]);
        para('The key file ', s.look('file', 'credentials.json'), ' is generated; do not edit ', s.look('file', 'production.yaml'), ' by hand.');
        break;
      case 2:
        pre([['STRIPE_KEY=', s.val('stripeKey', v.stripeKey())], ['STRIPE_RESTRICTED=', s.val('stripeKey', v.stripeKey())], ['ANTHROPIC_KEY=', s.val('apiKey', v.apiKey())]]);
        para('Refunds go to ', s.val('iban', v.iban()), '; the test card is ', s.val('creditCard', v.creditCard(' ')), '.');
        break;
      case 3:
        pre([['SLACK_BOT=', s.val('slackToken', v.slackToken())], ['SLACK_USER=', s.val('slackToken', v.slackToken())]]);
        break;
      case 4:
        pre([['GH_TOKEN=', s.val('githubToken', v.githubToken())], ['git clone https://', s.val('hostname', v.hostname()), '/orders/api']]);
        para('Builds run on ', s.val('hostname', v.hostname()), '; artefacts land in ', s.look('path', '/Users/Shared/artifacts'), '.');
        para('Mac builders keep their checkout in /Users/', s.val('macHomePath', v.userName()), '/ci; the signing key hash is ', s.val('hashBlob', v.sha256()), '.');
        break;
      case 5:
        pre([['whoami /user -> ', s.val('windowsSID', v.windowsSID())], ['C:\\Users\\', s.val('windowsProfilePath', v.userName()), '\\AppData\\Roaming\\orders'], ['ntlm: ', s.val('hashBlob', v.sha1())], [s.val('hashBlob', v.hashDump())]]);
        para('Public files stay in ', s.look('path', 'C:\\Users\\Public\\Documents'), '.');
        break;
      case 6:
        pre([[s.val('uncPath', v.uncPath())], [s.val('uncPath', v.uncPath())]]);
        break;
      case 7:
        b.push(`<table><tr>${['Segment', 'Gateway', 'IPv6', 'Switch MAC'].map((h) => `<th>${ln([h], { tag: 'span' })}</th>`).join('')}</tr>${[0, 1, 2, 3, 4].map(() => `<tr>${[['vlan', String(s.g.int(10, 99))], [s.val('ipv4', v.ipv4())], [s.val('ipv6', v.ipv6())], [s.val('macAddress', v.macAddress())]].map((c) => `<td>${ln(c, { tag: 'span' })}</td>`).join('')}</tr>`).join('')}</table>`);
        para('Reset links look like https://example.com/reset?token=', s.val('sensitiveURLParam', v.urlSecret()), ' and expire after an hour.');
        para('Service accounts authenticate with Authorization: Bearer ', s.val('authHeader', s.g.chars(ALNUM, 32)), ' tokens.');
        break;
      default:
        for (let i = 0; i < 6; i += 1) {
          const p = v.person();
          para(p.name, ': ', s.val('email', v.email(p)), ', ', s.val('phoneE164', v.phoneE164()), ', badge ', s.val('uuid', v.uuid()));
        }
        para('Sample session token: ', s.val('jwt', v.jwt()));
        break;
    }
  }
  para('Document history: 1.0 (2025), 2.3.1 (2026), see ', s.look('file', 'CHANGELOG.md'), '.');
  return { name: '13-wiki-tall', width: 1920, height: 4320, html: page(1920, 4320, css, b.join('')) };
}

function slideLarge(seed) {
  const s = new Scene(seed);
  const v = s.v;
  const css = `body { background: #fdfcf8; color: #1d2b3a; font: 40px ${DSANS}; padding: 70px 100px; }
.t { font-size: 56px; margin-bottom: 40px; color: #123a63; }
.ln.b { margin: 16px 0; }
.m { font: 40px ${MONO}; }`;
  const lines = [
    ln(['Incident 2026-42: what leaked'], { cls: 't' }),
    ln(['Key: ', s.val('awsAccessKey', v.awsAccessKey())], { cls: 'b' }),
    ln(['Contact: ', s.val('email', v.email())], { cls: 'b' }),
    ln(['Phone: ', s.val('phoneE164', v.phoneE164())], { cls: 'b' }),
    ln(['Host: ', s.val('hostname', v.hostname())], { cls: 'b' }),
    ln(['Address: ', s.val('ipv4', v.ipv4Public()), '  (docs: ', s.look('ipv4', '192.0.2.17'), ')'], { cls: 'b' }),
    ln(['Card: ', s.val('creditCard', v.creditCard(' '))], { cls: 'b m' }),
    ln(['IBAN: ', s.val('iban', v.iban('NL'))], { cls: 'b m' }),
    ln(['Fixed in ', s.look('version', 'v2.14.3'), ', see ', s.look('host', 'example.com')], { cls: 'b' }),
  ];
  return { name: '14-slide-large-text', width: 1920, height: 1080, html: page(1920, 1080, css, lines.join('')) };
}

const SCENES = [spreadsheet, dashboard, editorYaml, terminalIp, editorPem, envSmall, logViewer, mail, chat,
  powershell, httpInspector, monitoring4k, wikiTall, slideLarge];

module.exports = { SCENES };

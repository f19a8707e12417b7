'use strict';
// The text of the application-window screens (tools/scenes/make-apps-corpus
// draws them with GTK, Qt and xterm): for each screen its window type and its
// lines, tables or form fields as lists of parts. A part is a plain string, a
// planted value { v: kind, id, t } or a look-alike { look: what, t }; the lines
// of a private-key block share one id. How a screen is drawn (font, size,
// theme, rendering) is the drawing script's choice, not this file's.

const { Gen, Values, ALNUM } = require('./values');

class Content {
  constructor(seed) {
    this.g = new Gen(seed);
    this.v = new Values(this.g);
    this.nextId = 1;
  }

  val(kind, t, id = this.nextId++) {
    return { v: kind, id, t };
  }

  look(what, t) {
    return { look: what, t };
  }

  newId() {
    return this.nextId++;
  }
}

const pad2 = (n) => String(n).padStart(2, '0');

// A user table with narrow columns (GTK TreeView with grid lines).
function usersTable(seed) {
  const s = new Content(seed);
  const v = s.v;
  const columns = ['ID', 'Name', 'E-mail', 'Phone', 'IBAN', 'Last IP', 'MAC', 'Device', 'Host', 'Since'];
  const rows = [];
  for (let i = 0; i < 18; i += 1) {
    const p = v.person();
    rows.push([[String(1000 + s.g.int(1, 8999))], [p.name], [s.val('email', v.email(p))], [s.val('phoneE164', v.phoneE164())],
      [s.val('iban', v.iban())], [s.val('ipv4', v.ipv4())], [s.val('macAddress', v.macAddress())], [s.val('uuid', v.uuid())],
      [s.val('hostname', v.hostname())], [`${pad2(s.g.int(1, 28))}.${pad2(s.g.int(1, 12))}.2026`]]);
  }
  rows[3][9] = [s.look('version', 'v4.18.2')];
  rows[7][9] = [s.look('file', 'users-export.csv')];
  return { name: 'users-table', app: 'gtk-table', title: 'Directory - Users', table: { columns, rows } };
}

// A spreadsheet of customers in small text (Qt QTableWidget).
function spreadsheet(seed) {
  const s = new Content(seed);
  const v = s.v;
  const columns = ['#', 'Customer', 'E-mail', 'Card', 'IBAN', 'Customer ID', 'City', 'Balance'];
  const rows = [];
  for (let i = 0; i < 26; i += 1) {
    const p = v.person();
    rows.push([[String(i + 1)], [p.name], [s.val('email', v.email(p))], [s.val('creditCard', v.creditCard(s.g.pick(['', ' ', '-'])))],
      [s.val('iban', v.iban())], [s.val('uuid', v.uuid())], [s.g.pick(['Berlin', 'Leeds', 'Lyon', 'Oslo', 'Porto', 'Turku'])],
      [`${s.g.int(120, 9800)}.${pad2(s.g.int(0, 99))}`]]);
  }
  rows[5][6] = [s.look('file', 'customers-q3.xlsx')];
  rows[11][7] = [s.look('version', '3.1.4')];
  return { name: 'spreadsheet', app: 'qt-table', title: 'customers-2026-q3 - Sheets', table: { columns, rows } };
}

function envEditor(seed) {
  const s = new Content(seed);
  const v = s.v;
  const e = (key, value) => [`${key}=`, ...[value].flat()];
  const lines = [
    ['# .env.production - do not commit'],
    e('APP_VERSION', s.look('version', '2.14.3')),
    e('APP_URL', s.look('host', 'https://example.com')),
    e('LISTEN_ADDR', [s.look('ipv4', '127.0.0.1'), ':8080']),
    e('DATABASE_URL', s.val('connectionString', v.connectionString())),
    e('REDIS_URL', s.val('connectionString', v.connectionString())),
    e('DB_PASSWORD', s.val('passwordInContext', v.password())),
    e('SMTP_HOST', s.val('hostname', v.hostname())),
    e('SMTP_USER', s.val('email', v.email())),
    e('AWS_ACCESS_KEY_ID', s.val('awsAccessKey', v.awsAccessKey())),
    e('AWS_SECRET_ACCESS_KEY', s.val('awsSecretKey', v.awsSecretKey())),
    e('STRIPE_SECRET_KEY', s.val('stripeKey', v.stripeKey())),
    e('OPENAI_API_KEY', s.val('apiKey', v.apiKey())),
    e('GOOGLE_MAPS_KEY', s.val('googleAPIKey', v.googleAPIKey())),
    e('SLACK_BOT_TOKEN', s.val('slackToken', v.slackToken())),
    e('GITHUB_TOKEN', s.val('githubToken', v.githubToken())),
    e('TENANT_ID', s.val('uuid', v.uuid())),
    e('ADMIN_ALLOW_V6', s.val('ipv6', v.ipv6())),
    e('LOG_FILE', s.look('file', 'production.log')),
    e('SESSION_SECRET', s.val('hashBlob', v.sha256())),
    e('CALLBACK', ['https://example.com/cb?token=', s.val('sensitiveURLParam', v.urlSecret())]),
    e('WEBHOOK_AUTH', ['Bearer ', s.val('authHeader', s.g.chars(ALNUM, 32))]),
    e('JWT_SAMPLE', s.val('jwt', v.jwt())),
  ];
  return { name: 'env-editor', app: 'gtk-editor', title: '.env.production - orders', lines };
}

function yamlEditor(seed) {
  const s = new Content(seed);
  const v = s.v;
  const k = (key, value, indent = '') => [`${indent}${key}: `, ...[value].flat()];
  const lines = [
    ['# values for the production cluster'],
    k('replicaCount', '3'),
    k('image', ''),
    k('tag', s.look('version', 'v2.14.3'), '  '),
    k('database', ''),
    k('url', s.val('connectionString', v.connectionString()), '  '),
    k('password', s.val('passwordInContext', v.password()), '  '),
    k('aws', ''),
    k('access_key_id', s.val('awsAccessKey', v.awsAccessKey()), '  '),
    k('secret_access_key', s.val('awsSecretKey', v.awsSecretKey()), '  '),
    k('integrations', ''),
    k('slack_token', s.val('slackToken', v.slackToken()), '  '),
    k('stripe_key', s.val('stripeKey', v.stripeKey()), '  '),
    k('maps_key', s.val('googleAPIKey', v.googleAPIKey()), '  '),
    k('ingress', ''),
    k('host', s.val('hostname', v.hostname()), '  '),
    k('allowFrom', s.val('ipv4', v.ipv4Public()), '  '),
    k('healthcheck', ['http://', s.look('ipv4', '127.0.0.1'), ':8080/healthz'], '  '),
    k('admins', ''),
    ['  - ', s.val('email', v.email())],
    k('oncall', s.val('phoneE164', v.phoneE164()), '  '),
  ];
  return { name: 'yaml-editor', app: 'gtk-editor', title: 'values.yaml - orders-api', lines };
}

function pemViewer(seed) {
  const s = new Content(seed);
  const id = s.newId();
  const lines = [
    ['# deploy key for ', s.val('hostname', s.v.hostname())],
    ...s.v.privateKey(s.g.pick(['RSA PRIVATE KEY', 'OPENSSH PRIVATE KEY']), 14).map((l) => [s.val('privateKey', l, id)]),
  ];
  return { name: 'pem-viewer', app: 'gtk-editor', title: 'id_rsa - Key Viewer', lines };
}

// A connection dialog of labels and entries.
function connectionDialog(seed) {
  const s = new Content(seed);
  const v = s.v;
  const user = v.userName().replace('.', '');
  const fields = [
    [['Server'], [s.val('hostname', v.hostname())]],
    [['Share'], [s.val('uncPath', v.uncPath())]],
    [['Backup share'], [s.val('uncPath', v.uncPath())]],
    [['Local folder'], ['C:\\Users\\', s.val('windowsProfilePath', user), '\\Documents']],
    [['Public folder'], [s.look('path', 'C:\\Users\\Public\\Documents')]],
    [['Account SID'], [s.val('windowsSID', v.windowsSID())]],
    [['Connection'], [s.val('connectionString', v.connectionString())]],
    [['Gateway'], [s.val('ipv4', v.ipv4Private())]],
    [['Client version'], [s.look('version', 'v10.4.2')]],
  ];
  const notes = [
    ['Connect to ', s.val('uncPath', v.uncPath()), ' as ', s.val('email', v.email())],
    ['password: ', s.val('passwordInContext', v.password())],
  ];
  return { name: 'connection-dialog', app: 'gtk-form', title: 'Connect to Server', fields, notes, buttons: ['Cancel', 'Connect'] };
}

function checkoutForm(seed) {
  const s = new Content(seed);
  const v = s.v;
  const p = v.person();
  const fields = [
    [['Full name'], [p.name]],
    [['E-mail'], [s.val('email', v.email(p))]],
    [['Phone'], [s.val('phoneE164', v.phoneE164())]],
    [['Card number'], [s.val('creditCard', v.creditCard(' '))]],
    [['Second card'], [s.val('creditCard', v.creditCard('-'))]],
    [['Account (IBAN)'], [s.val('iban', v.iban())]],
    [['Promo file'], [s.look('file', 'summer-offer.pdf')]],
  ];
  const notes = [
    ['Order ', s.val('uuid', v.uuid()), ' for ', s.look('host', 'https://example.com/checkout')],
    ['Billing contact ', s.val('email', v.email()), ', ', s.val('phoneE164', v.phoneE164())],
  ];
  return { name: 'checkout-form', app: 'gtk-form', title: 'Checkout', fields, notes, buttons: ['Back', 'Pay now'] };
}

function mailClient(seed) {
  const s = new Content(seed);
  const v = s.v;
  const from = v.person();
  const headers = [
    ['From: ', from.name, ' <', s.val('email', v.email(from)), '>'],
    ['To: ', s.val('email', v.email()), ', ', s.val('email', v.email())],
    ['Subject: Payment details for invoice 2026-118'],
  ];
  const lines = [
    ['Hi all,'],
    [''],
    ['please wire the outstanding amount to ', s.val('iban', v.iban('DE')), ' by Friday.'],
    ['Alternatively use the card on file, ', s.val('creditCard', v.creditCard(' ')), '.'],
    ['The signed PDF is on the share ', s.val('uncPath', v.uncPath())],
    ['UK entity: ', s.val('iban', v.iban('GB'))],
    ['Reset link: https://example.com/reset?token=', s.val('sensitiveURLParam', v.urlSecret())],
    ['Mac builders keep it in /Users/', s.val('macHomePath', v.userName()), '/invoices'],
    ['Terms: ', s.look('host', 'https://example.com/terms'), ' (version ', s.look('version', '3.1.4'), ')'],
    ['Call me on ', s.val('phoneE164', v.phoneE164()), ' if anything is unclear.'],
    [''],
    ['Best regards,'],
    [from.name, ', Accounts Payable'],
  ];
  return { name: 'mail-client', app: 'gtk-mail', title: 'Inbox - Mail', headers, lines };
}

// Terminal sessions: each line as the terminal prints it.
function sshSession(seed) {
  const s = new Content(seed);
  const v = s.v;
  const out = [];
  const host = `ops@${v.g.pick(['bastion', 'jump01', 'edge-gw'])}`;
  const prompt = (cmd) => out.push([`${host}:~$ ${cmd}`]);
  prompt('ip addr');
  out.push(['1: lo: <LOOPBACK,UP,LOWER_UP> mtu 65536 qdisc noqueue state UNKNOWN']);
  out.push(['    inet ', s.look('ipv4', '127.0.0.1'), '/8 scope host lo']);
  out.push(['    inet6 ', s.look('ipv6', '::1'), '/128 scope host']);
  ['eth0', 'wg0'].forEach((dev, i) => {
    out.push([`${i + 2}: ${dev}: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500 qdisc mq state UP`]);
    out.push(['    link/ether ', s.val('macAddress', v.macAddress(':').toLowerCase()), ' brd ', s.val('macAddress', 'ff:ff:ff:ff:ff:ff')]);
    const ip = i === 0 ? v.ipv4Public() : v.ipv4Private();
    out.push(['    inet ', s.val('ipv4', ip), `/24 scope global ${dev}`]);
    out.push(['    inet6 ', s.val('ipv6', v.ipv6()), '/64 scope global']);
    out.push(['    inet6 ', s.val('ipv6', v.ipv6LinkLocal()), '/64 scope link']);
  });
  prompt('sha256sum release.tar.gz');
  out.push([s.val('hashBlob', v.sha256()), '  ', s.look('file', 'orders-2.14.3.tar.gz')]);
  prompt('cat /etc/hosts | tail -2');
  out.push([s.val('ipv4', v.ipv4Private()), '   ', s.val('hostname', v.hostname())]);
  out.push([s.val('ipv4', v.ipv4Private()), '   ', s.val('hostname', v.hostname())]);
  prompt('uname -r');
  out.push([s.look('version', '6.1.0-28-amd64')]);
  prompt('');
  return { name: 'ssh-session', app: 'xterm', title: 'ssh', lines: out };
}

function curlSession(seed) {
  const s = new Content(seed);
  const v = s.v;
  const host = v.hostname();
  const token = v.jwt();
  const out = [
    ['$ curl -v https://', s.val('hostname', host), '/v1/session'],
    ['*   Trying ', s.val('ipv4', v.ipv4Public()), ':443...'],
    ['* Connected to ', s.val('hostname', host), ' port 443'],
    ['> GET /v1/session HTTP/1.1'],
    ['> Host: ', s.val('hostname', host)],
    ['> User-Agent: ', s.look('version', 'curl/7.88.1')],
    ['> Authorization: Bearer ', s.val('jwt', token)],
    ['> Authorization: Basic ', s.val('authHeader', v.basicCredential())],
    ['> X-Api-Key: ', s.val('apiKey', v.apiKey())],
    ['>'],
    ['< HTTP/1.1 302 Found'],
    ['< Location: https://example.com/login?session=', s.val('sensitiveURLParam', v.urlSecret())],
    ['< X-Request-Id: ', s.val('uuid', v.uuid())],
    ['< X-Upstream: ', s.val('ipv6', v.ipv6())],
    ['<'],
    ['$ export GITHUB_TOKEN=', s.val('githubToken', v.githubToken())],
    ['$ export SLACK_TOKEN=', s.val('slackToken', v.slackToken())],
    ['$ export ASSETS_KEY=', s.val('awsAccessKey', v.awsAccessKey())],
    ['$ psql ', s.val('connectionString', v.connectionString())],
    ['$ '],
  ];
  return { name: 'curl-session', app: 'xterm', title: 'curl', lines: out };
}

function powershellSession(seed) {
  const s = new Content(seed);
  const v = s.v;
  const user = v.userName().replace('.', '');
  const out = [];
  const prompt = (cmd) => out.push(['PS C:\\Users\\', s.val('windowsProfilePath', user), `\\Documents> ${cmd}`]);
  prompt('whoami /user');
  out.push(['User Name        SID']);
  out.push([`corp\\${user}   `, s.val('windowsSID', v.windowsSID())]);
  prompt('net use');
  out.push(['OK           Z:        ', s.val('uncPath', v.uncPath())]);
  out.push(['OK           Y:        ', s.val('uncPath', v.uncPath())]);
  prompt('Get-Content .\\dump.txt');
  for (let i = 0; i < 4; i += 1) out.push([s.val('hashBlob', v.hashDump())]);
  out.push(['ntlm: ', s.val('hashBlob', v.sha1())]);
  prompt('Get-ChildItem C:\\Users\\Public\\Desktop');
  out.push(['    Directory: ', s.look('path', 'C:\\Users\\Public\\Desktop')]);
  out.push(['-a---  16.12.2026  09:12    4096 ', s.look('file', 'report.pdf')]);
  prompt('');
  return { name: 'powershell-session', app: 'xterm', title: 'powershell', lines: out };
}

// Large text, as on a shared screen.
function presentation(seed) {
  const s = new Content(seed);
  const v = s.v;
  const out = [
    ['$ cat leaked.env'],
    ['STRIPE_KEY=', s.val('stripeKey', v.stripeKey())],
    ['GH_TOKEN=', s.val('githubToken', v.githubToken())],
    ['AWS_KEY=', s.val('awsAccessKey', v.awsAccessKey())],
    ['AWS_SECRET=', s.val('awsSecretKey', v.awsSecretKey())],
    ['MAPS=', s.val('googleAPIKey', v.googleAPIKey())],
    ['HOOK=', s.val('slackToken', v.slackToken())],
    ['$ echo $RELEASE'],
    [s.look('version', 'v5.2.0')],
    ['$ '],
  ];
  return { name: 'presentation', app: 'xterm', title: 'demo', lines: out };
}

// A dark log viewer (Qt QPlainTextEdit).
function logViewer(seed) {
  const s = new Content(seed);
  const v = s.v;
  const out = [];
  const levels = ['INFO', 'INFO', 'INFO', 'WARN', 'ERROR', 'DEBUG'];
  let t = 10 * 3600 + 12 * 60;
  for (let i = 0; i < 40; i += 1) {
    t += s.g.int(0, 9);
    const ts = `2026-12-16 ${pad2(Math.floor(t / 3600))}:${pad2(Math.floor(t / 60) % 60)}:${pad2(t % 60)}`;
    const head = [`${ts} ${s.g.pick(levels).padEnd(5)} `];
    let rest;
    switch (i % 12) {
      case 0: rest = ['request_id=', s.val('uuid', v.uuid()), ' client=', s.val('ipv4', v.ipv4Public()), ' GET /api/orders 200']; break;
      case 1: rest = ['login ok user=', s.val('email', v.email()), ' from ', s.val('ipv4', v.ipv4Public())]; break;
      case 2: rest = ['GET /api/v1/reset?token=', s.val('sensitiveURLParam', v.urlSecret()), '&lang=en 302']; break;
      case 3: rest = ['upstream ', s.val('hostname', v.hostname()), ' timed out after 3000ms']; break;
      case 4: rest = ['headers: Authorization: Bearer ', s.val('authHeader', s.g.chars(ALNUM, 40))]; break;
      case 5: rest = ['worker started version ', s.look('version', '10.4.2.1'), ' pid=', String(s.g.int(1000, 60000))]; break;
      case 6: rest = ['session jwt ', s.val('jwt', v.jwt())]; break;
      case 7: rest = ['peer ', s.val('ipv6', v.ipv6()), ' closed connection']; break;
      case 8: rest = ['health probe from ', s.look('ipv4', '127.0.0.1'), ' ok']; break;
      case 9: rest = ['payment failed card=', s.val('creditCard', v.creditCard('')), ' order=', s.val('uuid', v.uuid())]; break;
      case 10: rest = ['queue ', s.val('connectionString', v.connectionString()), ' reconnected']; break;
      default: rest = ['cache miss node=', s.val('hostname', v.hostname()), ' mac=', s.val('macAddress', v.macAddress())]; break;
    }
    out.push([...head, ...rest]);
  }
  return { name: 'log-viewer', app: 'qt-log', title: 'Logs - orders-api', lines: out };
}

// A plain-text notes editor (Qt QPlainTextEdit, light).
function notesEditor(seed) {
  const s = new Content(seed);
  const v = s.v;
  const lines = [
    ['Incident 2026-12-16: credentials found in the build log'],
    [''],
    ['runner SID ', s.val('windowsSID', v.windowsSID())],
    ['profile C:\\Users\\', s.val('windowsProfilePath', v.userName().replace('.', '')), '\\AppData\\Roaming'],
    ['mac runner /Users/', s.val('macHomePath', v.userName()), '/ci'],
    ['nthash: ', s.val('hashBlob', v.sha1())],
    [s.val('hashBlob', v.hashDump())],
    ['key ', s.val('apiKey', v.apiKey())],
    ['token ', s.val('jwt', v.jwt())],
    ['stripe ', s.val('stripeKey', v.stripeKey())],
    ['contact ', s.val('email', v.email()), ' / ', s.val('phoneE164', v.phoneE164())],
    ['artefacts in ', s.look('path', '/Users/Shared/artifacts'), ', notes in ', s.look('file', 'CHANGELOG.md')],
  ];
  return { name: 'notes-editor', app: 'qt-editor', title: 'incident.txt - Notes', lines };
}

// The same kinds of text in other windows: a log in an editor with a gutter,
// a user list in a Qt table, an .env file printed in a terminal.
function serviceLog(seed) {
  const log = logViewer(seed);
  return { name: 'service-log', app: 'gtk-editor', title: 'orders-api.log', lines: log.lines.slice(0, 30) };
}

function accountsGrid(seed) {
  const users = usersTable(seed);
  return { name: 'accounts-grid', app: 'qt-table', title: 'Accounts', table: users.table };
}

function deploySession(seed) {
  const env = envEditor(seed);
  return { name: 'deploy-session', app: 'xterm', title: 'deploy', lines: [['$ cat .env.production'], ...env.lines.slice(1), ['$ ']] };
}

const APP_SCREENS = [usersTable, envEditor, yamlEditor, pemViewer, connectionDialog, checkoutForm, mailClient,
  sshSession, curlSession, powershellSession, presentation, spreadsheet, logViewer, notesEditor,
  serviceLog, accountsGrid, deploySession];

module.exports = { APP_SCREENS };

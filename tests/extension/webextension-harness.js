// Runs the extension's background and content scripts in node against a fake browser, clicks each menu item on
// a fixed page and prints the menus, those offered on links of several schemes and the messages sent to the
// native host as one JSON line. Only 127.0.0.1's
// http and https links have cookies.
'use strict';
const fs = require('fs');
const vm = require('vm');

const [backgroundFile, contentFile] = process.argv.slice(2);
const menus = [];
const sent = [];
let clicked = null;
let collect = null;

// The page: its links in order; `selected` marks those inside the selection.
const page = [
  { href: 'http://127.0.0.1/a%20b.bin', selected: true },
  { href: 'javascript:alert(1)', selected: true },
  { href: 'ftp://127.0.0.1/f', selected: true },
  { href: 'mailto:x@example.test', selected: false },
  { href: 'http://127.0.0.1/a%20b.bin', selected: true },
  { href: "https://other.test/p?q=1&r=(2)*'!", selected: false },
];

const chrome = {
  runtime: {
    id: 'kavo-extension',
    lastError: undefined,
    onInstalled: { addListener: (f) => f() },
    onStartup: { addListener: () => {} },
    onMessage: { addListener: (f) => { collect = f; } },
    sendNativeMessage: (host, message, callback) => {
      sent.push({ host, message });
      callback({ result: 'opened' });
    },
  },
  contextMenus: {
    removeAll: (callback) => callback(),
    create: (item) => menus.push(item),
    onClicked: { addListener: (f) => { clicked = f; } },
  },
  cookies: {
    getAll: (details, callback) => {
      const url = new URL(details.url);
      const own = url.hostname === '127.0.0.1' && url.protocol.startsWith('http');
      callback(own ? [{ name: 'sid', value: 'a b;c' }, { name: 'p', value: 'x=y' }] : []);
    },
  },
  tabs: {
    sendMessage: (tabId, request, options, callback) => collect(request, { id: 'kavo-extension' }, callback),
  },
};

const selection = {
  rangeCount: 1,
  getRangeAt: () => ({ intersectsNode: (link) => link.selected }),
};
vm.runInNewContext(fs.readFileSync(contentFile, 'utf8'), {
  chrome, URL, console,
  document: { links: page },
  window: { getSelection: () => selection },
});
vm.runInNewContext(fs.readFileSync(backgroundFile, 'utf8'), { chrome, URL, console });

// The menu items a browser offers on a right-clicked link: those of the link context whose URL patterns, if any,
// match it ("scheme://*/*" patterns only).
function offeredOn(href) {
  const scheme = new URL(href).protocol;
  return menus
    .filter((item) => item.contexts.includes('link') || item.contexts.includes('all'))
    .filter((item) => !item.targetUrlPatterns || item.targetUrlPatterns.some((p) => p.startsWith(scheme + '//')))
    .map((item) => item.id);
}
const offered = {};
for (const href of ['http://127.0.0.1/a.bin', 'https://127.0.0.1/a.bin', 'ftp://127.0.0.1/a.bin',
  'sftp://127.0.0.1/a.bin', 'mailto:x@example.test', 'javascript:alert(1)']) {
  offered[href] = offeredOn(href);
}

const tab = { id: 7, url: 'http://127.0.0.1/index.html?x=1' };
clicked({ menuItemId: 'downloadWithKavo', linkUrl: 'http://127.0.0.1/a%20b.bin', pageUrl: tab.url, frameId: 0 }, tab);
clicked({ menuItemId: 'downloadWithKavo', linkUrl: page[5].href, pageUrl: tab.url, frameId: 0 }, tab);
clicked({ menuItemId: 'downloadSelectedWithKavo', pageUrl: tab.url, frameId: 0 }, tab);
clicked({ menuItemId: 'downloadAllWithKavo', pageUrl: tab.url, frameId: 0 }, tab);
// A page script posing as the extension gets no links.
let answered = false;
collect({ collect: true }, { id: 'another-extension' }, () => { answered = true; });
// The clicks send once the browser has answered for the cookies.
process.on('beforeExit', () => {
  process.stdout.write(JSON.stringify({ menus, offered, sent, answeredAnother: answered }) + '\n');
  process.exit(0);
});

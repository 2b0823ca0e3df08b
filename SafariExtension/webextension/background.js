// The context menu of the Kavo extension. A click gathers the links (the clicked one, or from the page's content
// script), the page as referrer and each link's cookies, and hands them to Kavo's native-messaging host, which
// builds Kavo's URL from them.
'use strict';

const nativeHost = 'com.tarvex.kavo3';

// The links Kavo downloads; the page script gathers only these.
const downloadablePatterns = ['http://*/*', 'https://*/*', 'ftp://*/*'];

// Shown where the host would take the command: a clicked link needs a link Kavo downloads, selected links a
// selection.
const menuItems = [
  { id: 'downloadWithKavo', title: 'Download with Kavo', contexts: ['link'], targetUrlPatterns: downloadablePatterns },
  { id: 'downloadSelectedWithKavo', title: 'Download selected with Kavo', contexts: ['selection'] },
  { id: 'downloadAllWithKavo', title: 'Download all with Kavo', contexts: ['all'] },
];

function createMenus() {
  chrome.contextMenus.removeAll(() => {
    for (const item of menuItems) {
      chrome.contextMenus.create(item);
    }
  });
}

// Each value goes into Kavo's URL as it stands, so it is encoded whole (separators included) down to unreserved
// characters: encodeURIComponent leaves !'()* as they are, and the host refuses them.
function encodeValue(text) {
  return encodeURIComponent(text).replace(/[!'()*]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase());
}

function send(command, userInfo) {
  chrome.runtime.sendNativeMessage(nativeHost, { command, userInfo }, (reply) => {
    if (chrome.runtime.lastError) {
      console.warn('Kavo could not be reached:', chrome.runtime.lastError.message);
    } else if (!reply || reply.result !== 'opened') {
      console.warn('Kavo did not take the links:', reply && reply.reason);
    }
  });
}

// The Cookie header the browser would send with the link; none for an ftp link, which carries no cookie.
function cookieHeader(link) {
  return new Promise((resolve) => {
    if (!/^https?:/i.test(link)) {
      resolve('');
      return;
    }
    chrome.cookies.getAll({ url: link }, (cookies) => {
      resolve(chrome.runtime.lastError ? '' : (cookies || []).map((c) => c.name + '=' + c.value).join('; '));
    });
  });
}

// One command for all the links, each with its own Cookie header (a line each, in the links' order): a link never
// carries another site's cookies. When all share one header it also goes as the command's cookie.
async function sendLinks(command, links, referrer) {
  const headers = await Promise.all(links.map(cookieHeader));
  const shared = headers.every((header) => header === headers[0]) ? headers[0] || '' : '';
  const userInfo = { referrer, cookie: encodeValue(shared), linkCookies: encodeValue(headers.join('\n')) };
  if (command === 'downloadSelectedWithKavo') {
    userInfo.urls = encodeValue(links.join('||'));
    userInfo.urlsCount = links.length;
  } else {
    userInfo.allUrls = encodeValue(links.join('||'));
    userInfo.allUrlsCount = links.length;
  }
  send(command, userInfo);
}

function menuClicked(info, tab) {
  const referrer = encodeValue(info.pageUrl || (tab && tab.url) || '');
  if (info.menuItemId === 'downloadWithKavo') {
    if (!info.linkUrl) {
      return;
    }
    cookieHeader(info.linkUrl).then((cookie) => {
      send('downloadWithKavo', { clickLink: encodeValue(info.linkUrl), referrer, cookie: encodeValue(cookie) });
    });
    return;
  }
  if (!tab || tab.id === undefined) {
    return;
  }
  const target = { frameId: info.frameId || 0 };
  chrome.tabs.sendMessage(tab.id, { collect: true }, target, (links) => {
    if (chrome.runtime.lastError || !links) {
      console.warn('no links from the page:', chrome.runtime.lastError && chrome.runtime.lastError.message);
      return;
    }
    const selected = info.menuItemId === 'downloadSelectedWithKavo';
    sendLinks(info.menuItemId, selected ? links.selected : links.all, referrer);
  });
}

chrome.runtime.onInstalled.addListener(createMenus);
chrome.runtime.onStartup.addListener(createMenus);
chrome.contextMenus.onClicked.addListener(menuClicked);

// The context menu of the Kavo extension. A click gathers the links (the clicked one, or from the page's content
// script), the page as referrer and the clicked link's cookies, and hands them to Kavo's native-messaging host,
// which builds Kavo's URL from them.
'use strict';

const nativeHost = 'com.tarvex.kavo3';

// Shown where the host would take the command: a clicked link needs a link, selected links a selection.
const menuItems = [
  { id: 'downloadWithKavo', title: 'Download with Kavo', contexts: ['link'] },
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

function sendLinks(command, links, referrer) {
  if (links.length === 0) {
    return;
  }
  const userInfo = { referrer };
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
    chrome.cookies.getAll({ url: info.linkUrl }, (cookies) => {
      const cookie = (cookies || []).map((c) => c.name + '=' + c.value).join('; ');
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

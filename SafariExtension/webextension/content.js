// Collects the links of the page for the background script: those inside the selection and all of them. Runs in
// the extension's own world, so the page's scripts can neither call it nor see what it answers.
'use strict';

const downloadableSchemes = ['http:', 'https:', 'ftp:'];

// Each http, https or ftp link once, in the order of the page.
function downloadable(hrefs) {
  const seen = new Set();
  const links = [];
  for (const href of hrefs) {
    let scheme;
    try {
      scheme = new URL(href).protocol;
    } catch (error) {
      continue;
    }
    if (downloadableSchemes.includes(scheme) && !seen.has(href)) {
      seen.add(href);
      links.push(href);
    }
  }
  return links;
}

function pageLinks() {
  return downloadable(Array.from(document.links, (link) => link.href));
}

function selectedLinks() {
  const selection = window.getSelection();
  const inside = [];
  for (const link of document.links) {
    for (let i = 0; i < selection.rangeCount; ++i) {
      if (selection.getRangeAt(i).intersectsNode(link)) {
        inside.push(link.href);
        break;
      }
    }
  }
  return downloadable(inside);
}

chrome.runtime.onMessage.addListener((request, sender, sendResponse) => {
  if (sender.id !== chrome.runtime.id || !request || request.collect !== true) {
    return;
  }
  sendResponse({ selected: selectedLinks(), all: pageLinks() });
});

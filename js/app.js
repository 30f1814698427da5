// Entry point of the configurator page: tabs, status polling and panels.

import { $$ } from './lib/dom.js';
import { onStatus, startPolling } from './lib/status-poll.js';
import { initStatusBar } from './lib/statusbar.js';
import { initStatePanel } from './lib/state-panel.js';
import { initConnection } from './lib/connection.js';
import { initConfigPanel } from './lib/config-panel.js';
import { initEventsPanel } from './lib/events.js';
import { initLogsPanel } from './lib/logs.js';
import { initFirmwarePanel } from './lib/firmware.js';
import { initDrives } from './lib/drives.js';
import { initCommands } from './lib/commands.js';
import { foldToolbars } from './lib/toolbar-fold.js';
import { initHistory } from './lib/history.js';
import { initSecondTab } from './lib/second-tab.js';
import { guardDeviceActions } from './lib/device-guard.js';
import { moveToCanonicalAddress } from './lib/session.js';
import { initLeaveGuard } from './lib/leave-guard.js';

function initTabs() {
  const tabs = $$('.tabs [data-tab]');
  const show = (name) => {
    for (const tab of tabs) {
      const on = tab.dataset.tab === name;
      tab.classList.toggle('active', on);
      tab.setAttribute('aria-selected', on);
      document.getElementById(`tab-${tab.dataset.tab}`).classList.toggle('active', on);
    }
    history.replaceState(null, '', `#${name}`);
  };
  tabs.forEach((tab) => tab.addEventListener('click', () => show(tab.dataset.tab)));
  const first = location.hash.slice(1);
  if (tabs.some((t) => t.dataset.tab === first)) show(first);
}

function start() {
  initSecondTab();
  initLeaveGuard();
  initTabs();
  initHistory();
  initStatusBar(onStatus);
  initStatePanel(onStatus);
  initConnection(onStatus);
  initConfigPanel();
  initEventsPanel();
  initLogsPanel();
  initFirmwarePanel();
  initDrives();
  initCommands();
  foldToolbars();
  guardDeviceActions({
    login: ['#cfg-read', '#cfg-write', '#ev-read', '#log-read', '#command-list button[type=submit]'],
    answer: ['#login-button'],
    port: ['#fw-send'],
  });
  startPolling();
}

// Browser storage (the page's configuration, backups, history) belongs to
// one address: the page always runs on http://localhost:PORT.
if (!moveToCanonicalAddress()) start();

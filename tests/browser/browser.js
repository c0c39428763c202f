// Headless Chromium for the page tests and the benchmark: Debian's chromium,
// WebGL from SwiftShader, no sandbox when run as root (CI containers).
'use strict';
const { chromium } = require('playwright-core');

async function launch(extra) {
  const args = [...(extra || []), '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
                '--disable-background-networking', '--no-first-run', '--disable-component-update'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: process.env.VORN_CHROMIUM || '/usr/bin/chromium', args });
}

// A page with its console errors and uncaught exceptions collected.
async function open(browser, file, viewport) {
  const { hasTouch, ...size } = viewport || { width: 1280, height: 900 };
  const context = await browser.newContext({ viewport: size, hasTouch: !!hasTouch });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: 'file://' }).catch(() => {});
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push('console: ' + m.text()); });
  page.on('pageerror', (e) => errors.push('exception: ' + e.message));
  // Nothing may come from elsewhere.
  await page.route((url) => !url.href.startsWith('file://'), (route) => {
    errors.push('request: ' + route.request().url());
    return route.abort();
  });
  const start = Date.now();
  await page.goto('file://' + file);
  await page.waitForFunction(() => window.vornPage && window.vornPage.ready, null, { timeout: 60000 });
  return { page, errors, context, loadMs: Date.now() - start };
}

module.exports = { launch, open };

'use strict';
const path = require('node:path');
const { launch } = require('./browser');
(async () => {
  const browser = await launch();
  for (const name of process.argv.slice(3)) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    await page.goto('file://' + path.join(process.argv[2], name));
    await page.waitForTimeout(1500);
    console.log(name, await page.evaluate(() => JSON.stringify({ p: performance.getEntriesByType('paint').map((p) => p.startTime.toFixed(0)), t: window.vornPage && vornPage.timing, resp: performance.getEntriesByType('navigation')[0].responseEnd.toFixed(0), dom: performance.getEntriesByType('navigation')[0].domInteractive.toFixed(0)})));
    await context.close();
  }
  await browser.close();
})();

'use strict';
const path = require('node:path');
const { launch, open } = require('./browser');
(async () => {
  const dir = process.argv[2], out = process.argv[3];
  const browser = await launch();
  for (const name of process.argv.slice(4)) {
    const { page, errors, context } = await open(browser, path.join(dir, name), { width: 1280, height: 800 });
    const t = await page.evaluate(() => ({ timing: vornPage.timing, paint: performance.getEntriesByType('paint').map((p) => p.name + ' ' + p.startTime.toFixed(0)), gl: vornPage.gl, arrows: vornPage.arrows }));
    const box = await page.locator('#view3d').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForTimeout(200);
    console.log(name, JSON.stringify(t), 'tip:', JSON.stringify(await page.evaluate(() => vornPage.tooltip())), errors);
    await page.screenshot({ path: path.join(out, name + '.png') });
    await context.close();
  }
  await browser.close();
})();

'use strict';
const path = require('node:path');
const { launch, open } = require('./browser');
(async () => {
  const browser = await launch();
  for (const name of process.argv.slice(3)) {
    const { page, context } = await open(browser, path.join(process.argv[2], name));
    await page.waitForTimeout(800);
    await page.evaluate(() => vornPage.spin(400));
    const fps = await page.evaluate(() => vornPage.spin(2000));
    console.log(name, fps.toFixed(1));
    await context.close();
  }
  await browser.close();
})();

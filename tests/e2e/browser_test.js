// topicvet-html's pages in a real browser: Debian's chromium, headless,
// driven by puppeteer-core with the system's browser (nothing downloaded).
// Opens the preview's index, clicks every link of every entry and lands on
// its target; a dead link is no link; the exported site's search, steps,
// contents list and print work from file://, and the preview's search; an
// edit saved by rename reloads the open page within a second, where it
// was scrolled to.
//   node browser_test.js TOPICVET_HTML FIXTURE NODE_MODULES [CHROMIUM]
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');

const [html, fixture, modules, chromiumArg] = process.argv.slice(2);
const puppeteer = require(path.resolve(modules, 'puppeteer-core'));

function findChromium() {
  if (chromiumArg) return chromiumArg;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch (e) { /* next */ }
  }
  throw new Error('no chromium on PATH');
}

let failed = 0;
function check(ok, what) {
  if (!ok) {
    failed++;
    console.log('FAIL: ' + what);
  }
}

// Starts topicvet-html's preview of `source`: the process, and the address
// it prints.
async function startPreview(source, work) {
  const server = spawn(html, ['--serve', source], {
    env: { ...process.env, TMPDIR: work },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const address = await new Promise((resolve, reject) => {
    readline.createInterface({ input: server.stdout }).once('line', resolve);
    server.once('exit', () => reject(new Error('the preview ended')));
  });
  return { server, address };
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'browser_test.'));
  const source = path.join(work, 'help.hlp');
  fs.copyFileSync(fixture, source);
  const { server, address } = await startPreview(source, work);
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update',
                '--disable-sync'];
  // Chromium will not start as root with its sandbox on.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    args,
    userDataDir: path.join(work, 'profile'),
  });
  try {
    const page = await browser.newPage();
    await page.goto(address);
    const entries = await page.$$eval('ol.entries a',
                                      (as) => as.map((a) => a.href));
    check(entries.length === 9, `the index lists ${entries.length} entries`);

    let clicked = 0;
    for (const entry of entries) {
      await page.goto(entry);
      const count = await page.$$eval('pre.text a', (as) => as.length);
      for (let i = 0; i < count; i++) {
        await page.goto(entry);
        const links = await page.$$('pre.text a');
        const href = await links[i].evaluate((a) => a.href);
        await Promise.all([page.waitForNavigation(), links[i].click()]);
        check(page.url() === href, `${entry} link ${i}: landed on ${page.url()}`);
        check(await page.$('h1') !== null, `${href} has no heading`);
        clicked++;
      }
      // A dead link is no link: a click leaves the page where it is.
      await page.goto(entry);
      for (const dead of await page.$$('pre.text .dead')) {
        check(await dead.evaluate((e) => e.closest('a') === null),
              `${entry}: a dead link is inside an <a>`);
        await dead.click();
        await new Promise((r) => setTimeout(r, 200));
        check(page.url() === entry, `${entry}: a dead link navigated`);
      }
    }
    check(clicked >= 15, `only ${clicked} links clicked`);
    const dead = await page.goto(entries[0]).then(
      () => page.$$eval('pre.text .dead', (d) => d.map((e) => e.title)));
    check(dead.length === 1 && dead[0] === 'ERROR: Undefined entry "Missing"',
          `the dead links of the first entry: ${JSON.stringify(dead)}`);

    // The graph page: the drawing fits the column at 1,280 and 1,920 px, a
    // legend says what each look of a box means, + zooms and 0 shows the
    // whole graph again, and a box is still a link.
    // A help with a wide graph: a contents entry that links to 30 others.
    const wide = path.join(work, 'wide.hlp');
    let text = '.ENTRY Contents\r\n';
    for (let i = 1; i <= 30; i++) text += `~t~Topic ${i}~\r\n`;
    text += '.END\r\n';
    for (let i = 1; i <= 30; i++) text += `.ENTRY Topic ${i}\r\nx\r\n.END\r\n`;
    fs.writeFileSync(wide, text, 'latin1');
    const { server: wideServer, address: wideAddress } =
      await startPreview(wide, work);
    const graphPage = new URL('graph.html', wideAddress).href;
    for (const width of [1280, 1920]) {
      await page.setViewport({ width, height: 900 });
      await page.goto(graphPage);
      const fits = await page.evaluate(() => {
        const drawing = document.querySelector('.graph svg');
        const column = document.querySelector('.graph');
        if (!drawing || !column) return 'no drawing';
        const d = drawing.getBoundingClientRect();
        const c = column.getBoundingClientRect();
        return d.left >= c.left - 1 && d.right <= c.right + 1 &&
               d.height <= window.innerHeight * 0.8 + 1;
      });
      check(fits === true, `at ${width} px the graph does not fit: ${fits}`);
    }
    const legend = await page.$$eval('.legend .mark', (m) => m.length);
    check(legend === 5, `the page's legend has ${legend} kinds`);
    check(await page.evaluate(
      () => document.querySelector('.graph svg').textContent.includes('Legend:')),
          'the drawing has no legend');
    const viewWidth = () => page.evaluate(
      () => document.querySelector('.graph svg').viewBox.baseVal.width);
    const whole = await viewWidth();
    await page.evaluate(() => document.querySelector('.graph svg').focus());
    await page.keyboard.press('+');
    const zoomed = await viewWidth();
    await page.keyboard.press('0');
    const again = await viewWidth();
    check(zoomed < whole && again === whole,
          `zoom: whole ${whole}, after + ${zoomed}, after 0 ${again}`);
    const box = await page.$('.graph svg a');
    const target = await box.evaluate(
      (a) => new URL(a.getAttribute('xlink:href') || a.getAttribute('href'),
                     location.href).href);
    await Promise.all([page.waitForNavigation(), box.click()]);
    check(page.url() === target, `a box of the graph led to ${page.url()}`);
    await page.setViewport({ width: 800, height: 600 });
    wideServer.kill('SIGINT');
    await new Promise((r) => wideServer.once('exit', r));

    // The export as its readers use it, from file://: the search box, the
    // steps from entry to entry, the contents list, and print.
    const siteDir = path.join(work, 'site');
    execFileSync(html, [source, '-o', siteDir]);
    const fileUrl = (name) => 'file://' + path.join(siteDir, name);
    await page.setViewport({ width: 1280, height: 900 });
    await page.goto(fileUrl('index.html'));
    await page.keyboard.press('/');
    check(await page.evaluate(() => document.activeElement.id) === 'search-box',
          '/ does not focus the search box');
    const results = () => page.$$eval(
      '#search-results li a', (as) => as.map(
        (a) => a.querySelector('strong').textContent));
    await page.keyboard.type('EDIT');
    await page.waitForSelector('#search-results li a', { timeout: 5000 });
    let found = await results();
    check(found[0] === 'Editor' && found.includes('Contents'),
          `"EDIT" found ${JSON.stringify(found)}: the entry named so first`);
    await page.$eval('#search-box', (box) => { box.value = ''; });
    await page.keyboard.type('long pag');
    await page.waitForFunction(() => document.querySelector(
      '#search-results li a strong').textContent === 'Contents');
    found = await results();
    check(JSON.stringify(found) === '["Contents","Long"]',
          `"long pag" found ${JSON.stringify(found)}`);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
    check(/long\.[0-9a-f]+\.html\?q=long%20pag$/.test(page.url()),
          `Enter led to ${page.url()}`);
    const marked = await page.$$eval('pre.text mark',
                                     (ms) => ms.map((m) => m.textContent));
    check(marked.length > 60 && marked.every((m) => m === 'long' ||
                                             m === 'page'),
          `the page marks ${marked.length}: ${marked.slice(0, 4)}`);
    await page.keyboard.press('s');
    check(await page.evaluate(() => document.activeElement.id) === 'search-box',
          's does not focus the search box');
    await page.waitForFunction(() => typeof topicvetSearch !== 'undefined',
                               { timeout: 10000 }).catch(() => {});
    // What the page shows for a query with no match: "" once it says so,
    // else its box, focus and results.
    const nothingFound = () => page.waitForFunction(() => {
      const first = document.querySelector('#search-results li');
      return first && first.textContent === 'Nothing found';
    }, { timeout: 10000 }).then(() => '', () => page.evaluate(() =>
      `box ${JSON.stringify(document.getElementById('search-box').value)}, ` +
      `focus ${document.activeElement.id}, results ` +
      JSON.stringify(document.getElementById('search-results').textContent)));
    await page.keyboard.type('nothing-like-it');
    let nothing = await nothingFound();
    if (nothing !== '') {
      // Once, in a CI run among many tests, the page showed nothing here;
      // it is said, and the query is typed once more before it fails.
      console.log(`note: no word "nothing" at the first try: ${nothing}`);
      await page.focus('#search-box');
      await page.$eval('#search-box', (box) => { box.value = ''; });
      await page.keyboard.type('nothing-like-it');
      nothing = await nothingFound();
    }
    check(nothing === '', `no word "nothing": ${nothing}`);
    await page.keyboard.press('Escape');
    check(await page.$$eval('#search-results li', (l) => l.length) === 0,
          'Escape leaves results');

    // n and p step through the entries in file order, as the list has them.
    const order = await page.evaluate(
      () => topicvetContents.map((entry) => entry[0]));
    await page.goto(fileUrl(order[0]));
    for (const k of [1, 2, 3, 2]) {
      await Promise.all([page.waitForNavigation(),
                         page.keyboard.press(k === 2 && page.url().endsWith(
                           order[3]) ? 'p' : 'n')]);
      check(page.url().endsWith('/' + order[k]),
            `step to entry ${k} landed on ${page.url()}`);
    }

    // The contents list: beside the text on a wide screen, behind its
    // button on a narrow one, with the page's own entry marked.
    const shown = () => page.$eval('#contents',
                                   (e) => getComputedStyle(e).display);
    check(await shown() === 'block', 'no contents beside the text at 1280 px');
    await page.setViewport({ width: 600, height: 800 });
    check(await shown() === 'none', 'the contents stay open on a narrow screen');
    await page.click('.contents-button');
    check(await shown() === 'block', 'the button does not open the contents');
    const current = await page.$eval('#contents [aria-current]',
                                     (a) => a.textContent);
    const title = await page.$eval('h1', (h) => h.textContent);
    check(current === title, `the list marks ${current} on ${title}'s page`);
    // Its links, which no checker of links sees, lead to their pages.
    const listed = await page.$$eval('#contents a', (as) => as.map(
      (a) => [a.href, a.textContent]));
    check(listed.length === order.length, `the list has ${listed.length}`);
    const [lastHref, lastName] = listed[listed.length - 1];
    await Promise.all([page.waitForNavigation(),
                       page.click('#contents li:last-child a')]);
    check(page.url() === lastHref &&
          await page.$eval('h1', (h) => h.textContent) === lastName,
          `the list's last link led to ${page.url()}`);
    await page.click('.contents-button');
    // Printed, a page is its text: no links bar, list or search box.
    await page.emulateMediaType('print');
    const printed = await page.evaluate(() => [
      'nav', '#contents', '.search'].map(
        (s) => getComputedStyle(document.querySelector(s)).display));
    check(printed.every((d) => d === 'none'), `printed: ${printed}`);
    await page.emulateMediaType(null);
    await page.setViewport({ width: 800, height: 600 });

    // The preview's pages search too.
    await page.goto(address);
    await page.focus('#search-box');
    await page.keyboard.type('welcome');
    await page.waitForSelector('#search-results li a', { timeout: 5000 });
    found = await results();
    check(JSON.stringify(found) === '["Contents"]',
          `the preview's search found ${JSON.stringify(found)}`);

    // The long page, scrolled, reloads after a save and keeps its place.
    const long = entries.find((e) => e.includes('long.'));
    await page.goto(long);
    await page.evaluate(() => window.scrollTo(0, 1500));
    await new Promise((r) => setTimeout(r, 300));
    const before = await page.evaluate(() => window.scrollY);
    const saved = fs.readFileSync(source, 'latin1')
      .replace('Line 150 of', 'Line 150, edited, of');
    fs.writeFileSync(source + '.tmp', saved, 'latin1');
    const began = Date.now();
    const reloaded = page.waitForNavigation({ timeout: 5000 });
    fs.renameSync(source + '.tmp', source);
    await reloaded;
    const took = Date.now() - began;
    await page.waitForFunction((y) => Math.abs(window.scrollY - y) < 2,
                               { timeout: 2000 }, before).catch(() => {});
    const after = await page.evaluate(() => window.scrollY);
    const edited = await page.evaluate(
      () => document.body.textContent.includes('Line 150, edited, of'));
    check(edited, 'the reloaded page lacks the edit');
    check(took <= 1000, `the reload took ${took} ms`);
    check(before > 1000 && Math.abs(after - before) < 2,
          `scrolled to ${before} before the reload, ${after} after`);
    console.log(`clicked ${clicked} links; reloaded in ${took} ms`);
  } finally {
    await browser.close();
    server.kill('SIGINT');
    await new Promise((r) => server.once('exit', r));
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().then(() => {
  if (failed) process.exit(1);
  console.log('browser: all cases passed');
}, (e) => {
  console.log('FAIL: ' + (e.stack || e));
  process.exit(1);
});

// The fax service's page side of the scan/print plug-in. Every state the plug-in
// delivers is shown and also written to the console as one line:
//   STATE <scan|print|select> <state> <info> <description>
// With "?auto=<steps>" (e.g. ?auto=select,gray,color,print) the page runs those steps by
// itself, one after another, and ends with "ZEMKO-RESULT PASS" or "ZEMKO-RESULT FAIL <reason>".
(function () {
  'use strict';

  var agent = document.getElementById('agent');
  var logBox = document.getElementById('log');
  var currentJob = 0;
  var scannedPages = 0;

  var scanTexts = {
    '1': 'сканирование начато', '2': 'страница отсканирована', '3': 'обработка страницы',
    '4': 'загрузка', '5': 'страница принята', '6': 'задание завершено',
    '-1': 'агент недоступен', '-2': 'сканер не найден', '-3': 'сканер занят',
    '-4': 'ошибка загрузки', '-5': 'ошибка обработки', '-9': 'ошибка сканера'
  };
  var printTexts = {
    '1': 'запрос отправлен', '2': 'страницы получены', '3': 'печать завершена',
    '-1': 'агент недоступен', '-6': 'сервис отказал', '-7': 'нет страниц', '-8': 'принтер не напечатал'
  };

  function log(line) {
    console.log(line);
    logBox.textContent += line + '\n';
    logBox.scrollTop = logBox.scrollHeight;
  }

  function value(id) { return document.getElementById(id).value; }

  function faxType() { return document.getElementById('color').checked ? 2 : 1; }

  var waiters = [];
  function notify(kind, state, info, description) {
    log('STATE ' + kind + ' ' + state + ' ' + info + ' ' + description);
    // Waiters added while these run (the next step's) are kept.
    var current = waiters;
    waiters = [];
    var kept = current.filter(function (w) { return !w(kind, state, info, description); });
    waiters = kept.concat(waiters);
  }

  function onScanState(s) {
    var text = scanTexts[String(s.State)] || ('состояние ' + s.State);
    if (s.State === 4) {
      document.getElementById('progress').value = s.Info;
      text += ' ' + s.Info + '%';
    }
    if (s.State === 5) document.getElementById('progress').value = 100;
    // A document feeder sends a whole stack as pages of one job.
    if (s.State === 2) {
      scannedPages += 1;
      document.getElementById('pagecount').textContent = 'Страница ' + scannedPages;
      log('PAGES ' + scannedPages);
    }
    if (s.State === 6 || s.State < 0) document.getElementById('stop').disabled = true;
    document.getElementById('scanstate').textContent = text + (s.Description ? ': ' + s.Description : '');
    notify('scan', s.State, s.Info, s.Description);
  }

  function onPrintState(s) {
    document.getElementById('printstate').textContent =
      (printTexts[String(s.State)] || ('состояние ' + s.State)) + (s.Description ? ': ' + s.Description : '');
    notify('print', s.State, s.Info, s.Description);
  }

  function onSelected(model) {
    document.getElementById('scanner').textContent = model || 'не выбран';
    notify('select', 0, 0, model);
  }

  function scan() {
    document.getElementById('progress').value = 0;
    scannedPages = 0;
    document.getElementById('pagecount').textContent = '';
    currentJob = agent.DoScan(value('apikey'), parseInt(value('message'), 10), faxType(), onScanState);
    document.getElementById('stop').disabled = false;
    log('JOB ' + currentJob);
  }

  function stop() { agent.StopScan(currentJob); }
  function selectScanner() { agent.SelectScanner(5, onSelected); }
  function print() { agent.DoPrint(value('apikey'), value('printreq'), onPrintState); }

  document.getElementById('scan').onclick = scan;
  document.getElementById('stop').onclick = stop;
  document.getElementById('select').onclick = selectScanner;
  document.getElementById('print').onclick = print;

  function showRemembered() {
    try {
      var model = agent.GetSelectedScanner(5);
      if (model) document.getElementById('scanner').textContent = model;
      log('VERSION ' + agent.version + ' MODE ' + agent.GetScanMode());
    } catch (e) {
      log('ZEMKO-RESULT FAIL plug-in not loaded: ' + e);
    }
  }

  // Automatic run: each step starts an action and waits for the state that ends it.
  function fail(reason) { log('ZEMKO-RESULT FAIL ' + reason); }

  // `decide(kind, state)` answers true (step done), false (step failed) or undefined (go on).
  function waitFor(decide, timeoutMs, next) {
    var timer = setTimeout(function () { fail('timeout'); }, timeoutMs);
    waiters.push(function (kind, state) {
      var result = decide(kind, state);
      if (result === undefined) return false;
      clearTimeout(timer);
      if (result) next(); else fail(kind + ' state ' + state);
      return true;
    });
  }

  function scanUntilDone(type, expectRefusal) {
    return function (next) {
      document.getElementById(type).checked = true;
      var refused = false;
      waitFor(function (kind, state) {
        if (kind !== 'scan') return undefined;
        if (state === -4 && expectRefusal) { refused = true; return undefined; }
        if (state === 6) return !expectRefusal || refused;
        return state < 0 ? false : undefined;
      }, 300000, next);
      scan();
    };
  }

  // Stops the job as soon as its upload is under way; the job must then never end with 6.
  function scanAndStop(next) {
    document.getElementById('gray').checked = true;
    var stopped = false;
    waitFor(function (kind, state) {
      if (kind === 'quiet') return true;
      if (kind !== 'scan') return undefined;
      if (state === 4 && !stopped) {
        stopped = true;
        stop();
        setTimeout(function () { notify('quiet', 0, 0, ''); }, 8000);
      }
      return (state === 6 || state < 0) ? false : undefined;
    }, 300000, next);
    scan();
  }

  var steps = {
    select: function (next) {
      waitFor(function (kind) { return kind === 'select' ? true : undefined; }, 120000, next);
      selectScanner();
    },
    gray: scanUntilDone('gray', false),
    color: scanUntilDone('color', false),
    refused: scanUntilDone('gray', true),
    stop: scanAndStop,
    print: function (next) {
      waitFor(function (kind, state) {
        if (kind !== 'print') return undefined;
        return state === 3 ? true : (state < 0 ? false : undefined);
      }, 300000, next);
      print();
    }
  };

  function runAuto(names) {
    if (names.length === 0) { log('ZEMKO-RESULT PASS'); return; }
    var step = steps[names[0]];
    if (!step) { fail('unknown step ' + names[0]); return; }
    log('STEP ' + names[0]);
    step(function () { runAuto(names.slice(1)); });
  }

  window.addEventListener('load', function () {
    showRemembered();
    var match = /[?&]auto=([^&]*)/.exec(window.location.search);
    if (match) runAuto(decodeURIComponent(match[1]).split(',').filter(Boolean));
  });
})();

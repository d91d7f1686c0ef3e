// The fax service's page side of the scan/print plug-in. Every state the plug-in
// delivers is shown and also written to the console as one line:
//   STATE <scan|print|select> <state> <info> <description>
// With "?auto=<steps>" (e.g. ?auto=select,gray,color,print) the page runs those steps by
// itself, one after another, and ends with "DEMO PASS" or "DEMO FAIL <reason>".
(function () {
  'use strict';

  var agent = document.getElementById('agent');
  var logBox = document.getElementById('log');
  var currentJob = 0;

  var scanTexts = {
    '1': 'сканирование начато', '2': 'страница отсканирована', '3': 'обработка страницы',
    '4': 'загрузка', '5': 'страница принята', '6': 'задание завершено',
    '-1': 'агент недоступен', '-2': 'сканер не найден', '-3': 'сканер занят',
    '-4': 'ошибка загрузки', '-5': 'ошибка обработки', '-9': 'ошибка сканера'
  };
  var printTexts = {
    '1': 'запрос отправлен', '2': 'страницы получены', '3': 'печать завершена',
    '-1': 'агент недоступен', '-6': 'сервис отказал', '-7': 'нет страниц'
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
    waiters = waiters.filter(function (w) { return !w(kind, state, info, description); });
  }

  function onScanState(s) {
    var text = scanTexts[String(s.State)] || ('состояние ' + s.State);
    if (s.State === 4) {
      document.getElementById('progress').value = s.Info;
      text += ' ' + s.Info + '%';
    }
    if (s.State === 5) document.getElementById('progress').value = 100;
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
      log('DEMO FAIL plug-in not loaded: ' + e);
    }
  }

  // Automatic run: each step starts an action and waits for the state that ends it.
  function waitFor(kind, done, timeoutMs, next) {
    var timer = setTimeout(function () { log('DEMO FAIL timeout waiting for ' + kind); }, timeoutMs);
    waiters.push(function (k, state) {
      if (k !== kind) return false;
      var result = done(state);
      if (result === undefined) return false;
      clearTimeout(timer);
      if (result) next(); else log('DEMO FAIL ' + kind + ' state ' + state);
      return true;
    });
  }

  var steps = {
    select: function (next) {
      waitFor('select', function () { return true; }, 120000, next);
      selectScanner();
    },
    gray: function (next) {
      document.getElementById('gray').checked = true;
      waitFor('scan', function (s) { return s === 6 ? true : (s < 0 ? false : undefined); }, 300000, next);
      scan();
    },
    color: function (next) {
      document.getElementById('color').checked = true;
      waitFor('scan', function (s) { return s === 6 ? true : (s < 0 ? false : undefined); }, 300000, next);
      scan();
    },
    print: function (next) {
      waitFor('print', function (s) { return s === 3 ? true : (s < 0 ? false : undefined); }, 300000, next);
      print();
    }
  };

  function runAuto(names) {
    if (names.length === 0) { log('DEMO PASS'); return; }
    var step = steps[names[0]];
    if (!step) { log('DEMO FAIL unknown step ' + names[0]); return; }
    log('STEP ' + names[0]);
    step(function () { runAuto(names.slice(1)); });
  }

  window.addEventListener('load', function () {
    showRemembered();
    var match = /[?&]auto=([^&]*)/.exec(window.location.search);
    if (match) runAuto(decodeURIComponent(match[1]).split(',').filter(Boolean));
  });
})();

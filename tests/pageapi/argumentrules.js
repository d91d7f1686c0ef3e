// Reads the argument rules that the plug-in's and the extension's tests share
// (argumentrules.json beside this file) into rows {method, args, expect}.
function zemkoArgumentRules(url, callback) {
    var request = new XMLHttpRequest();
    request.open("GET", url, false);
    request.send(null);
    var table = JSON.parse(request.responseText);
    function decode(value) {
        if (typeof value !== "string" || value.charAt(0) !== "$")
            return value;
        var name = value.slice(1);
        if (name === "callback")
            return callback;
        if (name === "NaN")
            return NaN;
        var named = table.values[name];
        return typeof named === "string" ? named : new Array(named.count + 1).join(named.repeat);
    }
    return table.rows.map(function (row) {
        return {method: row[0], args: row[1].map(decode), expect: row[2]};
    });
}

// Calls every row's method on `element`; gives one text per row that did not
// behave as the table says.
function zemkoCheckArgumentRules(element, rows) {
    var failures = [];
    rows.forEach(function (row) {
        var got;
        try {
            var value = element[row.method].apply(element, row.args);
            got = value === undefined ? "none" : typeof value;
        } catch (error) {
            got = "fail";
        }
        if (got !== row.expect)
            failures.push(row.method + "(" + JSON.stringify(row.args).slice(0, 60) + "): expected " + row.expect +
                          ", got " + got);
    });
    return failures;
}

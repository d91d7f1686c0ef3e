// Helpers shared by the plug-in test pages.

var zemko = {
    failures: [],

    // The query of the page as an object: ?a=1&b=x gives {a: "1", b: "x"}.
    query: (function () {
        var result = {};
        location.search.replace(/^\?/, "").split("&").forEach(function (pair) {
            if (!pair) return;
            var parts = pair.split("=");
            result[decodeURIComponent(parts[0])] = decodeURIComponent(parts[1] || "");
        });
        return result;
    })(),

    // The version the plug-in was built with; the test adds it to every page's query.
    get version() {
        return zemko.query.version;
    },

    // A new embedded plug-in element; small but visible, which the browser needs.
    embed: function (id) {
        var element = document.createElement("embed");
        element.id = id;
        element.type = "application/agent_zemko";
        element.width = 1;
        element.height = 1;
        document.body.appendChild(element);
        return element;
    },

    check: function (condition, text) {
        if (!condition) {
            zemko.failures.push(text);
            console.log("check failed: " + text);
        }
    },

    equal: function (actual, expected, text) {
        zemko.check(actual === expected, text + ": expected " + JSON.stringify(expected) + ", got " +
            JSON.stringify(actual));
    },

    // Calls a plug-in method; gives {ok, value} where ok is false when the call failed.
    call: function (object, method, args) {
        try {
            return {ok: true, value: object[method].apply(object, args)};
        } catch (error) {
            return {ok: false, error: String(error)};
        }
    },

    // Polls `condition` every 50 ms; calls `then` with whether it came true in time.
    waitFor: function (condition, timeoutMs, then) {
        var start = Date.now();
        (function poll() {
            if (condition()) return then(true);
            if (Date.now() - start > timeoutMs) return then(false);
            setTimeout(poll, 50);
        })();
    },

    later: function (ms, then) {
        setTimeout(then, ms);
    },

    finish: function () {
        if (zemko.failures.length === 0)
            console.log("ZEMKO-RESULT PASS");
        else
            console.log("ZEMKO-RESULT FAIL: " + zemko.failures.join("; "));
    },

    // A copy of the three properties of a state object.
    stateOf: function (object) {
        return {State: object.State, Info: object.Info, Description: object.Description};
    }
};

// Firefox ESR looks into the system add-on folders only some seconds into a start,
// and runs what it finds there from the next start on. Scanning them at start-up
// (the system scope, 8) gives a profile that existed before the agent's package
// the extension in its first start after the install, before its first page.
pref("extensions.startupScanScopes", 8);

"""The whole chain under X: demo page in the real browser, plug-in, agent started by the
plug-in, SANE's test scanner, the local fax service, the print dialog."""

import json
import os
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import zemkostack  # noqa: E402

BUILD = os.environ.get("ZEMKO_BUILD_DIR", os.path.join(ROOT, "build"))


class EndToEnd(unittest.TestCase):
    def start(self, steps, service_args=(), preview=True, feeder=False):
        self.stack = zemkostack.Stack(BUILD, service_args=service_args)
        self.addCleanup(self.stack.close)
        zemkostack.kill_agents(self.stack.agent)
        self.assertEqual(self.stack.agent_pids(), [], "no agent runs before the page asks for one")
        self.driver = zemkostack.WindowDriver(self.stack, preview=preview, feeder=feeder)
        self.driver.start()
        self.stack.open_page(steps, timeout=240)
        self.status = self.stack.wait_page(timeout=270)
        self.driver.stop()

    def diagnostics(self):
        browser = zemkostack.read_text(self.stack.path("browser.err"))[-3000:]
        return ("\n--- page console ---\n%s\n--- window driver: %s\n--- browser errors ---\n%s"
                "\n--- agent log (tail) ---\n%s" % ("\n".join(self.stack.console_lines()), self.driver.actions,
                                                  browser, self.stack.agent_log()[-4000:]))

    def assertPagePassed(self):
        self.assertEqual(self.status, 0, self.diagnostics())

    def scan_states(self):
        return [state for _, state, _, _ in self.stack.states("scan")]

    def test_feeder_sends_every_sheet_as_a_page_of_one_fax(self):
        self.start("gray", preview=False, feeder=True)
        self.assertPagePassed()
        codes = [c for c in self.scan_states() if c != 4]
        self.assertEqual(codes.count(6), 1)
        self.assertEqual(codes[-1], 6)
        for state in (1, 2, 3, 5):
            self.assertEqual(codes.count(state), 10, state)
        self.assertTrue(any(line.endswith("PAGES 10") for line in self.stack.console_lines()), "the page counted")
        uploads = self.stack.uploads()
        self.assertEqual(len(uploads), 10)
        self.assertTrue(all(u["md5Match"] for u in uploads))
        self.assertEqual({str(u["messageId"]) for u in uploads}, {"3640"})
        self.assertEqual(len({u["fileName"] for u in uploads}), 10)

    def test_gray_scan_reaches_the_service_as_a_fax_page(self):
        self.start("gray")
        self.assertPagePassed()
        states = self.stack.states("scan")
        first = states[0]
        self.assertEqual(first[1:3], (1, 5))
        description = json.loads(first[3])
        self.assertTrue(description["name"])
        self.assertRegex(description["dpi"], r'^\d+$')
        codes = [s for _, s, _, _ in states]
        self.assertEqual([c for c in codes if c != 4], [1, 2, 3, 5, 6])
        progress = [info for _, s, info, _ in states if s == 4]
        self.assertTrue(progress, "upload progress reported")
        self.assertEqual(progress, sorted(set(progress)), "progress rises")
        self.assertLessEqual(progress[-1], 100)

        uploads = self.stack.uploads()
        self.assertEqual(len(uploads), 1)
        self.assertTrue(uploads[0]["md5Match"])
        self.assertEqual(uploads[0]["apiKey"], "demo-api-key")
        self.assertEqual(str(uploads[0]["messageId"]), "3640")
        info = zemkostack.png_info(self.stack.stored_file(uploads[0]))
        self.assertEqual((info["width"], info["depth"], info["color_type"]), (1678, 8, 0))
        self.assertIn(info["phys"], [(203, 203, 0), (200, 200, 0)])
        self.assertTrue(info["phys_before_idat"])

    def test_colour_scan_is_uploaded_as_the_scanned_jpeg(self):
        self.start("color")
        self.assertPagePassed()
        self.assertEqual([c for c in self.scan_states() if c != 4], [1, 2, 3, 5, 6])
        uploads = self.stack.uploads()
        self.assertEqual(len(uploads), 1)
        self.assertTrue(uploads[0]["fileName"].endswith(".jpg"))
        self.assertTrue(uploads[0]["md5Match"])
        self.assertIsNotNone(zemkostack.jpeg_size(self.stack.stored_file(uploads[0])))

    def test_stop_during_the_upload_ends_the_job_without_6(self):
        self.start("stop", service_args=["--read-rate", "4000"], preview=False)
        self.assertPagePassed()
        codes = self.scan_states()
        self.assertIn(4, codes)
        self.assertNotIn(6, codes)
        self.assertNotIn(-4, codes)

    def test_refused_upload_reports_the_service_text_then_ends_the_job(self):
        self.start("refused", service_args=["--upload", "refuse", "--description", "Сообщение закрыто"],
                   preview=False)
        self.assertPagePassed()
        states = self.stack.states("scan")
        refused = [s for s in states if s[1] == -4]
        self.assertEqual(len(refused), 1)
        self.assertEqual(refused[0][3], "Сообщение закрыто")
        self.assertEqual(states[-1][1], 6)

    def test_scanner_choice_reaches_the_page_and_the_plugin_started_the_agent(self):
        self.start("select")
        self.assertPagePassed()
        chosen = self.stack.states("select")
        self.assertEqual(len(chosen), 1)
        self.assertEqual(chosen[0][3], "frontend-tester")
        self.assertTrue(self.stack.agent_pids(), "the plug-in started the agent")

    def test_print_renders_through_the_service_into_a_pdf(self):
        self.start("print", service_args=["--pages", "2"])
        self.assertPagePassed()
        self.assertEqual([s for _, s, _, _ in self.stack.states("print")], [1, 2, 3])
        self.assertEqual(zemkostack.pdf_pages(self.stack.printed_pdf()), 2)
        self.assertEqual(os.listdir("/tmp/zemko/print"), [])


if __name__ == "__main__":
    unittest.main()

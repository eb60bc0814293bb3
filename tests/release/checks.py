"""Checks that record a failure and go on, so that one run reports every fault it finds."""

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)
    return condition


def verdict():
    """Prints the outcome and returns the process's exit status."""
    print("%d check(s) failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0

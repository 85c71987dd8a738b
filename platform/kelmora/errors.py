"""Exceptions raised by the platform and by the programs built on it."""


class KelmoraError(Exception):
    """Common base of the platform's exceptions; carries one message text."""

    def __init__(self, message):
        super().__init__(message)
        self.message = message


class ExecutionError(KelmoraError):
    """An external program could not complete its run."""


class ModelError(KelmoraError):
    """A model was described in a way the program cannot accept."""


class StruvaParsingError(KelmoraError):
    """A struva result document does not hold what was asked of it."""


class InternalError(KelmoraError):
    """A platform service failed."""

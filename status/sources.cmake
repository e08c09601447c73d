# Sources of the status module.

# Sources of the file module.

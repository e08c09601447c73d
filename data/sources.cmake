# Sources of the data module.

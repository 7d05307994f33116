# Placeholder for the AI curve worker. The real worker is not part of the
# product; here the host runs vorlane-ai-worker in its place, which answers
# from fixed rules and reaches no language model.
param([string]$In, [string]$Out)
exit 1

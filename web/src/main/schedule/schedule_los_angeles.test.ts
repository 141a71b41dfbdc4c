// West of UTC: a local date taken from the UTC form would be a day ahead in the evening.
process.env.TZ = 'America/Los_Angeles';
const { saveRuleCases, schedulerCases } = await import('./schedule_cases.test_support');
schedulerCases('America/Los_Angeles');
saveRuleCases();
export {};

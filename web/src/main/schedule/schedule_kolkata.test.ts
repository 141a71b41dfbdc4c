// East of UTC with a half-hour offset: a local date taken from the UTC form would be a day behind in the morning.
process.env.TZ = 'Asia/Kolkata';
const { schedulerCases } = await import('./schedule_cases.test_support');
schedulerCases('Asia/Kolkata');
export {};

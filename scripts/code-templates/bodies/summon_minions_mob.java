package {{PACKAGE}};

import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.entity.Entity;
import net.minecraft.world.entity.EntityType;
«¦import net.minecraft.world.entity.EntitySpawnReason;»
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.entity.Mob;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.living.LivingIncomingDamageEvent;
import net.neoforged.neoforge.event.tick.EntityTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private static final String NEXT = "{{NAME}}_next";
    private static final String EXPIRE = "{{NAME}}_expire";

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onIncomingDamage(LivingIncomingDamageEvent event) {
        LivingEntity summoner = event.getEntity();
        if (!(summoner.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        if (!BuiltInRegistries.ENTITY_TYPE.getKey(summoner.getType()).toString().equals({{ENTITY}})) {
            return;
        }
        long now = serverLevel.getGameTime();
        if (now < @getLong(summoner.getPersistentData(), NEXT)) {
            return;
        }
        ResourceLocation minionKey = ResourceLocation.tryParse({{MINION}});
        if (minionKey == null || !BuiltInRegistries.ENTITY_TYPE.containsKey(minionKey)) {
            return;
        }
        EntityType<?> minionType = @regGet(BuiltInRegistries.ENTITY_TYPE, minionKey);
        summoner.getPersistentData().putLong(NEXT, now + {{COOLDOWN}});
        int count = {{COUNT}};
        int lifespan = {{LIFESPAN}};
        for (int i = 0; i < count; i++) {
            Entity minion = @create(minionType, serverLevel);
            if (minion == null) {
                return;
            }
            double angle = Math.PI * 2.0 * i / count;
            @place(minion, summoner.getX() + Math.cos(angle) * 1.5, summoner.getY(), summoner.getZ() + Math.sin(angle) * 1.5, summoner.getYRot(), 0.0F);
            if (lifespan > 0) {
                minion.getPersistentData().putLong(EXPIRE, now + lifespan);
            }
            if (minion instanceof Mob mob && event.getSource().getEntity() instanceof LivingEntity attacker) {
                mob.setTarget(attacker);
            }
            serverLevel.addFreshEntity(minion);
        }
    }

    @SubscribeEvent
    public static void onEntityTick(EntityTickEvent.Post event) {
        Entity entity = event.getEntity();
        if (!(entity.level() instanceof ServerLevel serverLevel) || entity.tickCount % 10 != 0) {
            return;
        }
        long expire = @getLong(entity.getPersistentData(), EXPIRE);
        if (expire > 0 && serverLevel.getGameTime() >= expire) {
            entity.discard();
        }
    }
}

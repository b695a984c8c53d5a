package {{PACKAGE}};

import net.minecraft.core.particles.ParticleTypes;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.entity.Entity;
import net.minecraft.world.entity.EntityType;
«¦import net.minecraft.world.entity.EntitySpawnReason;»
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.entity.ai.attributes.AttributeInstance;
import net.minecraft.world.entity.ai.attributes.Attributes;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.living.LivingDeathEvent;
import net.neoforged.neoforge.event.tick.EntityTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private static final String RAISED = "{{NAME}}_raised";
    private static final String EXPIRE = "{{NAME}}_expire";

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    private static boolean isNecromancer(Entity entity) {
        return BuiltInRegistries.ENTITY_TYPE.getKey(entity.getType()).toString().equals({{ENTITY}});
    }

    @SubscribeEvent
    public static void onDeath(LivingDeathEvent event) {
        LivingEntity dead = event.getEntity();
        if (!(dead.level() instanceof ServerLevel serverLevel) || isNecromancer(dead)) {
            return;
        }
        // Raised helpers stay dead, or two necromancers would keep each other's army up for ever.
        if (@getBoolean(dead.getPersistentData(), RAISED)) {
            return;
        }
        double radius = {{RADIUS}};
        boolean near = !serverLevel.getEntitiesOfClass(LivingEntity.class, dead.getBoundingBox().inflate(radius),
                e -> e.isAlive() && isNecromancer(e) && e.distanceTo(dead) <= radius).isEmpty();
        if (!near) {
            return;
        }
        ResourceLocation formKey = ResourceLocation.tryParse({{REVIVEDFORM}});
        if (formKey == null || !BuiltInRegistries.ENTITY_TYPE.containsKey(formKey)) {
            return;
        }
        EntityType<?> formType = @regGet(BuiltInRegistries.ENTITY_TYPE, formKey);
        Entity raised = @create(formType, serverLevel);
        if (raised == null) {
            return;
        }
        @place(raised, dead.getX(), dead.getY(), dead.getZ(), dead.getYRot(), 0.0F);
        if (raised instanceof LivingEntity living) {
            AttributeInstance maxHealth = living.getAttribute(Attributes.MAX_HEALTH);
            if (maxHealth != null) {
                maxHealth.setBaseValue(maxHealth.getBaseValue() * {{HEALTHMULTIPLIER}});
                living.setHealth(living.getMaxHealth());
            }
        }
        raised.getPersistentData().putBoolean(RAISED, true);
        int duration = {{DURATION}};
        if (duration > 0) {
            raised.getPersistentData().putLong(EXPIRE, serverLevel.getGameTime() + duration);
        }
        serverLevel.addFreshEntity(raised);
        serverLevel.sendParticles(ParticleTypes.SOUL, dead.getX(), dead.getY() + 0.5, dead.getZ(), 20, 0.4, 0.5, 0.4, 0.02);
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
